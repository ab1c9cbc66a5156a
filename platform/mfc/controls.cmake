# Dialogs from templates with data exchange, and the control classes.
target_sources(kdx_mfc PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/CDataExchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/list_text.cpp)

kdx_test(mfc_dialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/lsan_suppressions.cpp
  LIBS kdx_mfc)
if(TARGET mfc_dialog_test AND COMMAND kdx_add_resources)
  kdx_add_resources(mfc_dialog_test ${CMAKE_CURRENT_LIST_DIR}/tests/mfc_test.rc)
endif()
