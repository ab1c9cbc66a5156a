# List box, combo box and the combo box's drop list, built into
# kdx_platform_ui; their tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/list_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/combobox.cpp)

# Window tests: the harness and references of platform/ui/tests. kdx_test
# names the including folder (platform/ui) as the test folder, so the
# reference folder is set to tests/ afterwards.
set(_lists_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set(_lists_test_sources ${_lists_tests}/headless.cpp ${_lists_tests}/lsan_suppressions.cpp
    ${_lists_tests}/lists_listbox_tests.cpp ${_lists_tests}/lists_combo_tests.cpp)
# The dialog keyboard test needs the dialog manager in the library.
get_target_property(_ui_sources kdx_platform_ui SOURCES)
if(_ui_sources MATCHES "dialogs/dialog_keyboard.cpp")
  list(APPEND _lists_test_sources ${_lists_tests}/lists_dialog_tests.cpp)
endif()
kdx_test(ui_lists_tests SOURCES ${_lists_test_sources} LIBS kdx_platform_ui)
if(TARGET ui_lists_tests)
  get_target_property(_lists_defs ui_lists_tests COMPILE_DEFINITIONS)
  list(FILTER _lists_defs EXCLUDE REGEX "^KDX_TEST_DIR=")
  set_target_properties(ui_lists_tests PROPERTIES COMPILE_DEFINITIONS "${_lists_defs};KDX_TEST_DIR=\"${_lists_tests}\"")
endif()
