# The open and save file dialogs as CFileDialog.
target_sources(kdx_mfc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/CFileDialog.cpp)

kdx_test(mfc_file_dialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_test.cpp ${CMAKE_SOURCE_DIR}/platform/ui/tests/headless.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lsan_suppressions.cpp
  LIBS kdx_mfc)
