# Read by CTest (a TEST_INCLUDE_FILES entry that kdx_test writes): registers
# one CTest test per GoogleTest suite of KDX_SUITE_EXE, each running the
# whole suite in one process, so that a fixture's SetUpTestSuite (a server,
# stations, peers started once) is shared by the suite's tests instead of
# being repeated in a process per test.
#
# Set by the including file: KDX_SUITE_TARGET, KDX_SUITE_EXE, KDX_SUITE_DIR
# (working folder), KDX_SUITE_TIMEOUT (seconds per test of the suite),
# KDX_SUITE_LABELS, KDX_SUITE_DISPLAY_PROPS (the X display tests' display
# slot, job slots and cost, or empty), KDX_SUITE_ENV, KDX_SUITE_XML (folder of
# the per-run result files).
if(NOT EXISTS "${KDX_SUITE_EXE}")
  # Not built: a test that fails says so, as gtest_discover_tests does.
  add_test("${KDX_SUITE_TARGET}_NOT_BUILT" "${KDX_SUITE_TARGET}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${KDX_SUITE_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${KDX_SUITE_DIR}" TIMEOUT 120
  OUTPUT_VARIABLE _kdx_list ERROR_VARIABLE _kdx_err RESULT_VARIABLE _kdx_rc)
if(NOT _kdx_rc EQUAL 0)
  message(FATAL_ERROR "${KDX_SUITE_EXE} --gtest_list_tests failed (${_kdx_rc}):\n${_kdx_list}${_kdx_err}")
endif()
# A value's comment may hold a ';', which would split a CMake list.
string(REPLACE ";" "," _kdx_list "${_kdx_list}")
string(REPLACE "\n" ";" _kdx_lines "${_kdx_list}")
set(_kdx_suites "")
set(_kdx_suite "")
foreach(_kdx_line IN LISTS _kdx_lines)
  if(_kdx_line MATCHES "^([^ #][^ ]*)\\.")
    set(_kdx_suite "${CMAKE_MATCH_1}")
    if(_kdx_suite MATCHES "^DISABLED_|/DISABLED_")
      set(_kdx_suite "")
    else()
      list(APPEND _kdx_suites "${_kdx_suite}")
      set(_kdx_count_${_kdx_suite} 0)
    endif()
  elseif(_kdx_line MATCHES "^  ([^ #]+)" AND NOT _kdx_suite STREQUAL "" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
    math(EXPR _kdx_count_${_kdx_suite} "${_kdx_count_${_kdx_suite}} + 1")
  endif()
endforeach()
get_filename_component(_kdx_exe_name "${KDX_SUITE_EXE}" NAME)
foreach(_kdx_suite IN LISTS _kdx_suites)
  if(_kdx_count_${_kdx_suite} EQUAL 0)
    continue()
  endif()
  string(REPLACE "/" "_" _kdx_file "${_kdx_suite}")
  # The target in the name: two programs may hold suites of one name.
  set(_kdx_name "${_kdx_suite}.* in ${KDX_SUITE_TARGET}")
  add_test("${_kdx_name}" "${KDX_SUITE_EXE}" "--gtest_filter=${_kdx_suite}.*"
    "--gtest_output=xml:${KDX_SUITE_XML}/${_kdx_exe_name}.${_kdx_file}.xml")
  math(EXPR _kdx_timeout "${KDX_SUITE_TIMEOUT} * ${_kdx_count_${_kdx_suite}}")
  set_tests_properties("${_kdx_name}" PROPERTIES
    WORKING_DIRECTORY "${KDX_SUITE_DIR}"
    TIMEOUT ${_kdx_timeout}
    ENVIRONMENT "${KDX_SUITE_ENV}"
    ${KDX_SUITE_DISPLAY_PROPS}
    LABELS "${KDX_SUITE_LABELS}")
endforeach()
