include(GoogleTest)
enable_testing()

# vn_add_test(<name> SOURCES ... LIBS ... [QT] [OWN_MAIN] [TIMEOUT s] [ENV k=v ...])
# builds one GoogleTest executable and registers each of its cases with ctest.
# QT runs it on the offscreen platform; OWN_MAIN means a source provides main()
# (for example one that creates a QApplication first).
function(vn_add_test name)
  cmake_parse_arguments(T "QT;OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  # Every test program keeps its log lines out of the user's own log, even
  # when started by hand without XDG_STATE_HOME. Compiled once for them all.
  if(NOT TARGET vn_test_state_home)
    add_library(vn_test_state_home OBJECT ${PROJECT_SOURCE_DIR}/usb_tools/testing/TestStateHome.cpp)
    vn_warnings(vn_test_state_home)
  endif()
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:vn_test_state_home>)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  vn_warnings(${name})
  # Test bodies are long chains of assertion macros: at -O2 with full debug info
  # they took most of the build. -O1 with line tables keeps readable failures.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  # The library's log of the tests goes to build/test-state, never into the
  # user's own log or /tmp (a test that looks at the log sets its own folder).
  set(env "VN_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "VN_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state" ${T_ENV})
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The environment is given by running each test through env(1): a list in
  # the ENVIRONMENT property does not survive test discovery.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env ${env})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# vn_bench(<target>) makes an executable a benchmark program: it gets the
# argument reading all benchmarks share (usb_tools/testing/BenchArgs.h) and is
# listed in the global property VN_BENCHES, whose programs the scripts' tests
# run with --help, a wrong argument and a signal.
function(vn_bench name)
  if(NOT TARGET vn_bench_args)
    add_library(vn_bench_args OBJECT ${PROJECT_SOURCE_DIR}/usb_tools/testing/BenchArgs.cpp)
    target_include_directories(vn_bench_args PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(vn_bench_args PRIVATE VN_PROJECT_VERSION="${PROJECT_VERSION}")
    vn_warnings(vn_bench_args)
  endif()
  target_link_libraries(${name} PRIVATE vn_bench_args)
  set_property(GLOBAL APPEND PROPERTY VN_BENCHES ${name})
endfunction()
