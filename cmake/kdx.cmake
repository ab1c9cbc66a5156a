# Helpers shared by every module.
#
#   kdx_test(NAME SOURCES ... [LIBS ...] [LABELS ...])   GoogleTest executable, discovered by CTest
#   kdx_fuzz(NAME SOURCES ... [LIBS ...] [CORPUS dir])   libFuzzer target (clang, KDX_FUZZ=ON);
#                                                        with g++ it is a replay driver that runs the
#                                                        kept corpus as a regression test
#   kdx_bench(NAME SOURCES ... [LIBS ...])               Google Benchmark executable
#   kdx_operator_e2e_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s] [NEEDS target ...])
#                                                        e2e suite against a KDXServer it starts, with the
#                                                        socket-layer operator client; NEEDS built first
include_guard(GLOBAL)

# GoogleTest is always looked up: test-support libraries of some modules link
# it even in configurations that build no test.
find_package(GTest REQUIRED)
if(KDX_TESTS)
  enable_testing()
  include(GoogleTest)
endif()

set(KDX_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)

# Tests find the source tree and the program folder at run time
# (tests/support/TestPaths.h) through this file at the build's top: paths
# kept out of the compile flags let a fresh clone's compiles hit ccache.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kdx-test-paths.txt
  CONTENT "source ${CMAKE_SOURCE_DIR}\nbuild ${CMAKE_BINARY_DIR}\n")
add_library(kdx_test_paths STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/TestPaths.cpp)

# kdx_test_paths_for(<target> [TEST_DIR dir]): <target> may use
# kdx_test::SourceDir(), BinDir() and TestDir() (dir, by default the folder
# of the calling CMakeLists.txt; only its path below the tree goes into the
# flags).
function(kdx_test_paths_for target)
  cmake_parse_arguments(P "" "TEST_DIR" "" ${ARGN})
  if(NOT P_TEST_DIR)
    set(P_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${P_TEST_DIR})
  target_link_libraries(${target} PRIVATE kdx_test_paths)
  target_compile_definitions(${target} PRIVATE KDX_TEST_SUBDIR="${rel}")
endfunction()

# A semicolon list of test targets to build by default and register with
# CTest (empty: every test). A run of a few suites in a configuration whose
# build is slow (ThreadSanitizer) builds and runs only those; the others stay
# defined so that modules may still refer to them.
set(KDX_TEST_TARGETS "" CACHE STRING "Test targets to build and register; empty means all")
set(KDX_DISPLAY_PROCESSORS 2 CACHE STRING "CTest job slots each test on an X display takes")

# Each test run writes its GoogleTest result file here; scripts/test.sh
# counts the test cases they hold.
set(KDX_TEST_XML_DIR ${CMAKE_BINARY_DIR}/gtest-results)

# A suite runs as one process per suite when its fixture sets up once for
# the whole suite (SetUpTestSuite, or a global test environment: a server,
# stations, peers), so that set-up is not repeated for each test, and when
# its program holds unit tests only (the label unit alone): starting and
# leak-checking a sanitizer program costs more than most such tests do. The
# end-to-end and display suites otherwise keep a process per test. The tests
# of a suite in one process stay independent by the state they use, not by
# process. The sources and labels say it, so no list has to be kept in step.
function(kdx_one_process_per_suite labels)
  set(KDX_ONE_PROCESS_UNIT FALSE PARENT_SCOPE)
  if(labels STREQUAL "unit")
    set(KDX_ONE_PROCESS TRUE PARENT_SCOPE)
    set(KDX_ONE_PROCESS_UNIT TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(src ${ARGN})
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.cpp$" AND EXISTS ${path})
      file(STRINGS ${path} hits REGEX "SetUpTestSuite|SetUpTestCase|AddGlobalTestEnvironment")
      if(hits)
        set(KDX_ONE_PROCESS TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(KDX_ONE_PROCESS FALSE PARENT_SCOPE)
endfunction()

# One CTest test per GoogleTest suite of <name>, listed when CTest runs
# (cmake/kdx_suites.cmake). The timeout is per test of the suite, or, with
# per_suite TRUE, the whole suite's.
function(kdx_register_suites name timeout per_suite labels display_props env)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(KDX_SUITE_TARGET [==[${name}]==])
set(KDX_SUITE_EXE [==[$<TARGET_FILE:${name}>]==])
set(KDX_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KDX_SUITE_TIMEOUT ${timeout})
set(KDX_SUITE_TIMEOUT_PER_SUITE ${per_suite})
set(KDX_SUITE_LABELS [==[${labels}]==])
set(KDX_SUITE_DISPLAY_PROPS [==[${display_props}]==])
set(KDX_SUITE_ENV [==[${env}]==])
set(KDX_SUITE_XML [==[${KDX_TEST_XML_DIR}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/kdx_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# TEST_DIR (kdx_test::TestDir() in the test, where its fixtures and
# references live) defaults to the folder of the CMakeLists.txt that adds
# the test.
function(kdx_test name)
  cmake_parse_arguments(T "" "TIMEOUT;TEST_DIR" "SOURCES;LIBS;LABELS" ${ARGN})
  # The headless window helpers, listed among a test's sources, are compiled
  # once (kdx_ui_headless) and linked into each test, not compiled again in
  # each of some sixty.
  set(sources "")
  foreach(src ${T_SOURCES})
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path STREQUAL "${CMAKE_SOURCE_DIR}/platform/ui/tests/headless.cpp")
      kdx_ui_headless_library()
      list(APPEND T_LIBS kdx_ui_headless)
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()
  set(T_SOURCES ${sources})
  # In configurations without tests the target still exists (so modules may
  # refer to it) but is neither built by default nor registered with CTest.
  if("kdx_operator_e2e" IN_LIST T_LIBS)
    kdx_operator_e2e_library()
  endif()
  if(NOT KDX_TESTS OR KDX_FUZZ OR NOT (KDX_TEST_TARGETS STREQUAL "" OR name IN_LIST KDX_TEST_TARGETS))
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    kdx_test_paths_for(${name} TEST_DIR ${T_TEST_DIR})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KDX_TEST_BIN_DIR})
  kdx_test_paths_for(${name} TEST_DIR ${T_TEST_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # Tests that drive a real X server with typed keys and pointer moves each
  # take one of the run's display slots (the resource "x_displays" of the
  # resource spec file scripts/test.sh writes) and KDX_DISPLAY_PROCESSORS of
  # CTest's job slots: each has an X server of its own, but too many at once
  # beside a full suite starve the clients and window managers they wait on.
  # The highest cost starts them first, so their queue runs beside the rest
  # instead of after it. A ctest run without the spec file ignores the
  # slots; its -j and the job slots each asks for bound them then.
  set(display_props "")
  if("sdl" IN_LIST T_LABELS OR "gui" IN_LIST T_LABELS)
    set(display_props RESOURCE_GROUPS x_displays:1 PROCESSORS ${KDX_DISPLAY_PROCESSORS} COST 100000)
  endif()
  # Servers that the tests start let the first start's master operator keep
  # the factory password with full rights (test only; the login tests that
  # check the restriction clear it for their own server). Labels stay last:
  # see below.
  set(env "KDX_TEST_FACTORY_PASSWORD_OPEN=1")
  kdx_one_process_per_suite("${T_LABELS}" ${T_SOURCES})
  if(KDX_ONE_PROCESS)
    # A unit suite's timeout is the whole suite's: the longest takes some
    # 35 s on a loaded machine, and the per-test timeout times a count of
    # fifty would let a hung test hold its job slot for hours.
    kdx_register_suites(${name} "${T_TIMEOUT}" ${KDX_ONE_PROCESS_UNIT} "${T_LABELS}" "${display_props}" "${env}")
    return()
  endif()
  # Listed when CTest starts: on a loaded machine a sanitizer program's list
  # took longer than the default 5 s, and the whole run stopped there.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 XML_OUTPUT_DIR ${KDX_TEST_XML_DIR}/${name}
    PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" ${display_props}
               LABELS "${T_LABELS}")
  # The discovery flattens the properties into one list, which keeps only
  # the first label; a second file, read after the discovered tests, sets
  # them all.
  list(LENGTH T_LABELS n_labels)
  if(n_labels GREATER 1)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()

# The server under test and the operator client of the e2e suites
# (tests/e2e/server_commands), compiled once for every suite that lists
# kdx_operator_e2e among its LIBS; made on first use, once the libraries it
# links exist.
function(kdx_operator_e2e_library)
  if(TARGET kdx_operator_e2e)
    return()
  endif()
  set(cmds ${CMAKE_SOURCE_DIR}/tests/e2e/server_commands)
  add_library(kdx_operator_e2e STATIC EXCLUDE_FROM_ALL ${cmds}/TestOperator.cpp ${cmds}/ServerUnderTest.cpp)
  target_link_libraries(kdx_operator_e2e PUBLIC Sockwire kdx_json kdx_crypto kdx_platform_base GTest::gtest)
  kdx_test_paths_for(kdx_operator_e2e TEST_DIR ${cmds})
endfunction()

# The headless window helpers (platform/ui/tests/headless.h), made on first
# use. An object library: its objects go into each test as its own did.
function(kdx_ui_headless_library)
  if(TARGET kdx_ui_headless)
    return()
  endif()
  add_library(kdx_ui_headless OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/platform/ui/tests/headless.cpp)
  target_link_libraries(kdx_ui_headless PUBLIC kdx_platform_ui kdx_test_paths GTest::gtest)
endfunction()

# A suite against the server under test with the operator client; NEEDS are
# the programs the suite starts.
function(kdx_operator_e2e_test name)
  cmake_parse_arguments(E "" "TIMEOUT" "SOURCES;LIBS;NEEDS" ${ARGN})
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 600)
  endif()
  kdx_test(${name} SOURCES ${E_SOURCES} LIBS ${E_LIBS} kdx_operator_e2e LABELS e2e TIMEOUT ${E_TIMEOUT})
  if(TARGET ${name} AND E_NEEDS)
    add_dependencies(${name} ${E_NEEDS})
  endif()
endfunction()

function(kdx_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(KDX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(F_CORPUS)
      set_property(TARGET ${name} PROPERTY KDX_CORPUS ${F_CORPUS})
      file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name} ${F_CORPUS}\n")
    else()
      file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name} -\n")
    endif()
  elseif(KDX_TESTS AND NOT (KDX_TEST_TARGETS STREQUAL "" OR name IN_LIST KDX_TEST_TARGETS))
    add_executable(${name} EXCLUDE_FROM_ALL ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  elseif(KDX_TESTS)
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KDX_TEST_BIN_DIR})
    if(F_CORPUS)
      add_test(NAME ${name}.corpus COMMAND ${name} ${F_CORPUS})
      set_tests_properties(${name}.corpus PROPERTIES LABELS fuzz-replay TIMEOUT 120)
    endif()
  endif()
endfunction()

function(kdx_bench name)
  if(NOT KDX_BENCH OR KDX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  kdx_test_paths_for(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Creates the fuzz target list afresh on each configure.
if(KDX_FUZZ)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "")
endif()

# kdx_requires(<what> <target>...): leaves <what> out of the build when one of
# the targets is missing. In a build of every module that is an error (a
# dependency failed to configure, and a program silently missing from bin/
# would only show up much later); a KDX_MODULES subset leaves it out with a
# warning. A macro, so that return() leaves the calling file.
macro(kdx_requires what)
  set(KDX_MISSING "")
  foreach(_kdx_dep ${ARGN})
    if(NOT TARGET ${_kdx_dep} AND KDX_MISSING STREQUAL "")
      set(KDX_MISSING ${_kdx_dep})
    endif()
  endforeach()
  if(NOT KDX_MISSING STREQUAL "")
    if(KDX_MODULES STREQUAL "")
      message(FATAL_ERROR "${what} cannot be built: ${KDX_MISSING} is missing")
    endif()
    message(WARNING "${what}: ${KDX_MISSING} is not in this build (KDX_MODULES); left out")
    return()
  endif()
endmacro()
