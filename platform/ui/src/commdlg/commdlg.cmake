# The common dialogs (open and save file, choose a folder), drawn with the
# window layer's own controls, built into kdx_platform_ui; their tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dialog_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_dialog.cpp)

set(_commdlg_tests ${CMAKE_CURRENT_LIST_DIR}/../../tests)
kdx_test(ui_commdlg_tests TEST_DIR ${_commdlg_tests}
  SOURCES ${_commdlg_tests}/headless.cpp ${_commdlg_tests}/commdlg_tests.cpp ${_commdlg_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)
