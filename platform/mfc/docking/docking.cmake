# The docking kit on the framework's control bars: sizing bars with pages,
# the auto-hide frame with its four strips. Part of kdx_mfc.
target_sources(kdx_mfc PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/CSizingControlBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CAutoHideFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/docking_paint.cpp)
