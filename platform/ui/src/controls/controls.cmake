# Standard controls (Button, Static, Edit, the progress bar) and the dialog
# manager, built into kdx_platform_ui; their tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/builtin_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_util.cpp
  ${CMAKE_CURRENT_LIST_DIR}/button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/static.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../dialogs/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../dialogs/dialog_keyboard.cpp)

# Tests: dialogs from their own resource script, headless on the null display.
include(${CMAKE_SOURCE_DIR}/platform/res/KdxResources.cmake)
set(_kdx_ui_tests ${CMAKE_CURRENT_LIST_DIR}/../../tests)
kdx_test(ui_dialog_manager_tests TEST_DIR ${_kdx_ui_tests}
  SOURCES ${_kdx_ui_tests}/headless.cpp ${_kdx_ui_tests}/dialog_manager_tests.cpp ${_kdx_ui_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)
if(TARGET ui_dialog_manager_tests)
  kdx_add_resources(ui_dialog_manager_tests ${_kdx_ui_tests}/controls_dialogs.rc)
endif()
kdx_test(ui_controls_tests TEST_DIR ${_kdx_ui_tests}
  SOURCES ${_kdx_ui_tests}/headless.cpp ${_kdx_ui_tests}/controls_tests.cpp ${_kdx_ui_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)

# A dialog on the sdl display under Xvfb, typed into with xdotool (label gui);
# made once sdl/ (added after this file) has defined its library.
function(_kdx_controls_sdl_smoke)
  if(NOT TARGET kdx_platform_ui_sdl OR NOT KDX_TESTS OR KDX_FUZZ)
    return()
  endif()
  add_executable(controls_sdl_smoke ${_kdx_ui_tests}/controls_sdl_smoke.cpp ${_kdx_ui_tests}/lsan_suppressions.cpp)
  target_link_libraries(controls_sdl_smoke PRIVATE kdx_platform_ui_sdl kdx_platform_ui)
  kdx_add_resources(controls_sdl_smoke ${_kdx_ui_tests}/controls_dialogs.rc)
  set_target_properties(controls_sdl_smoke PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KDX_TEST_BIN_DIR})
  kdx_test(ui_controls_xvfb_tests SOURCES ${_kdx_ui_tests}/controls_xvfb_tests.cpp TIMEOUT 240 LABELS gui)
  target_compile_definitions(ui_controls_xvfb_tests PRIVATE SMOKE_PROGRAM="$<PATH:RELATIVE_PATH,$<TARGET_FILE:controls_sdl_smoke>,${CMAKE_BINARY_DIR}>")
  add_dependencies(ui_controls_xvfb_tests controls_sdl_smoke)
endfunction()
cmake_language(DEFER CALL _kdx_controls_sdl_smoke)
