# Warnings are fixed, not silenced. Applied per target so third-party module
# sources compiled into a target keep their own flags. The scripts build with
# VN_WARNINGS_AS_ERRORS on, so a new warning stops the build instead of
# scrolling past.
option(VN_WARNINGS_AS_ERRORS "Treat the project's own warnings as errors" OFF)
function(vn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
