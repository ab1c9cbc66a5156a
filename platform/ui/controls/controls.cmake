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
