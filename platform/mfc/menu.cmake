# CMenu: menu objects with the framework's handle maps.
target_sources(kdx_mfc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/CMenu.cpp)

kdx_test(mfc_menu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/menu_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/lsan_suppressions.cpp
  LIBS kdx_mfc)
if(TARGET mfc_menu_test AND COMMAND kdx_add_resources)
  kdx_add_resources(mfc_menu_test ${CMAKE_CURRENT_LIST_DIR}/tests/menu_test.rc)
endif()
