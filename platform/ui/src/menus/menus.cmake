# Menus: menu objects, menus from resources, popup menus tracked at a point.
# Included by platform/ui/CMakeLists.txt; the tests live in platform/ui/tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/menu_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_templates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/popup_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/popup_tracking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_menu.cpp)
target_link_libraries(kdx_platform_ui PUBLIC kdx_platform_res)

set(_menu_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
kdx_test(ui_menu_tests TEST_DIR ${_menu_tests}
  SOURCES ${_menu_tests}/menu_object_tests.cpp ${_menu_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)
kdx_fuzz(ui_menu_template_fuzz SOURCES ${_menu_tests}/menu_template_fuzz.cpp LIBS kdx_platform_ui
  CORPUS ${_menu_tests}/corpus/menu_template)
kdx_test(ui_menu_popup_tests TEST_DIR ${_menu_tests}
  SOURCES ${_menu_tests}/headless.cpp ${_menu_tests}/menu_popup_tests.cpp ${_menu_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)
