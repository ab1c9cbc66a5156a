# Menus: menu objects, menus from resources, popup menus tracked at a point.
# Included by platform/ui/CMakeLists.txt; the tests live in platform/ui/tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/menu_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_templates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/popup_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/popup_tracking.cpp)
target_link_libraries(kdx_platform_ui PUBLIC kdx_platform_res)

# kdx_test names the including folder as the test folder; the menu tests
# keep their reference pictures in tests/ref like the other window tests.
function(kdx_menu_test_dir target)
  if(TARGET ${target})
    get_target_property(defs ${target} COMPILE_DEFINITIONS)
    list(FILTER defs EXCLUDE REGEX "^KDX_TEST_DIR=")
    list(APPEND defs "KDX_TEST_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}/tests\"")
    set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${defs}")
  endif()
endfunction()

set(_menu_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
kdx_test(ui_menu_tests
  SOURCES ${_menu_tests}/menu_object_tests.cpp ${_menu_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)
kdx_menu_test_dir(ui_menu_tests)
kdx_fuzz(ui_menu_template_fuzz SOURCES ${_menu_tests}/menu_template_fuzz.cpp LIBS kdx_platform_ui
  CORPUS ${_menu_tests}/corpus/menu_template)
kdx_test(ui_menu_popup_tests
  SOURCES ${_menu_tests}/headless.cpp ${_menu_tests}/menu_popup_tests.cpp ${_menu_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)
kdx_menu_test_dir(ui_menu_popup_tests)
