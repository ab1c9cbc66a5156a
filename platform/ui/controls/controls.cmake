# Standard controls (Button, Static, Edit, the progress bar) and the dialog
# manager, built into kdx_platform_ui; their tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/builtin_classes.cpp)
