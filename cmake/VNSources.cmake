# vn_collect(<target>): adds every .cpp/.h below the calling folder to <target>,
# leaving out tests (*_test.cpp, *_bench.cpp, tests/ and testing/ folders), then
# adds each subfolder that has a CMakeLists.txt of its own (where tests and test
# support are declared).
function(vn_collect target)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "(_test|_bench)\\.cpp$|/tests?/|/testing/")
  if(srcs)
    target_sources(${target} PRIVATE ${srcs})
  endif()
  file(GLOB_RECURSE subs CONFIGURE_DEPENDS LIST_DIRECTORIES false ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(s ${subs})
    get_filename_component(d ${s} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()
