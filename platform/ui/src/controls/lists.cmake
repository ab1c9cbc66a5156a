# List box, combo box and the combo box's drop list, built into
# kdx_platform_ui; their tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/list_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/combobox.cpp)

# Window tests: the harness and references of platform/ui/tests.
set(_lists_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
kdx_test(ui_lists_tests TEST_DIR ${_lists_tests}
  SOURCES ${_lists_tests}/headless.cpp ${_lists_tests}/lsan_suppressions.cpp ${_lists_tests}/lists_listbox_tests.cpp
          ${_lists_tests}/lists_combo_tests.cpp ${_lists_tests}/lists_dialog_tests.cpp
  LIBS kdx_platform_ui)
