# Warnings are fixed, not silenced. Applied per target so third-party module
# sources compiled into a target keep their own flags.
function(vn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
