# The common controls (list view and header, tree view, tab control, date
# and time picker with its calendar, IP address, tool tips, status bar, tool
# bar, rebar), image lists and the system scroll bars' users, built into
# kdx_platform_ui; their tests.
target_sources(kdx_platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cc_util.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listview_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listview_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listview_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tooltip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/treeview_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/treeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/date_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monthcal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipaddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rebar.cpp)

set(_commctrl_tests ${CMAKE_CURRENT_LIST_DIR}/../../tests)
kdx_test(ui_commctrl_tests TEST_DIR ${_commctrl_tests}
  SOURCES ${_commctrl_tests}/headless.cpp ${_commctrl_tests}/commctrl_tests.cpp ${_commctrl_tests}/lsan_suppressions.cpp
  LIBS kdx_platform_ui)
