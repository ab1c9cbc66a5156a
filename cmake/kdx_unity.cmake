# Unity builds: the C++ sources of a target compiled in batches, each batch
# one compile that includes its sources, so that the headers they share
# (the window and MFC layers, GoogleTest, the tree's own) are parsed once a
# batch instead of once a source.
#
# CMake's own UNITY_BUILD writes batches that include the sources by their
# absolute paths, which a fresh clone in another folder would miss in
# ccache; these batches include them by their path below the source tree
# (found through the tree's top on the include path), so the batches of any
# clone hash alike.
#
#   kdx_unity_under([<folder>...]) every target defined in or below the
#                                  folders (paths below the source tree);
#                                  none named: every target of the tree
#
# A source stays a compile of its own when it is not C++, lies outside the
# tree (generated), has compile settings of its own, is marked
# SKIP_UNITY_BUILD_INCLUSION, or is listed in KDX_UNITY_APART below. A target
# with the property KDX_UNITY set to OFF keeps every source apart.
include_guard(GLOBAL)

option(KDX_UNITY "Compile the sources of each target in batches (cmake/kdx_unity.cmake)" ON)
set(KDX_UNITY_BATCH 16 CACHE STRING "Most sources in one unity batch")
set(KDX_UNITY_ONLY "" CACHE STRING
  "The folders (below the source tree) whose targets are built in batches; empty: every folder")

# Sources that cannot share a compile with the others of their target: each
# defines, in its anonymous namespace, a name that another source of the
# target defines too.
set(KDX_UNITY_APART
  ZBFC/src/ZBButtonListCtrl.cpp
  ZBFC/src/ZBColorListCtrl.cpp
  ZBFC/src/ZBComboBox.cpp
  ZBFC/src/ZBDateTable.cpp
  ZBFC/src/ZBDescribeTable.cpp
  ZBFC/src/ZBDialog.cpp
  ZBFC/src/ZBDropList.cpp
  ZBFC/src/ZBEdit.cpp
  ZBFC/src/ZBHeaderCtrl.cpp
  ZBFC/src/ZBListCtrlView.cpp
  ZBFC/src/ZBMainWindow.cpp
  ZBFC/src/ZBPagePane.cpp
  ZBFC/src/ZBTabCtrl.cpp
  ZBFC/src/ZBTimeTable.cpp
  ZBFC/src/ZBToolBar.cpp
  ZBFC/src/ZBTreeCtrl.cpp
  egserver/HttpRequest.cpp
  egserver/device/WebsocketEventNotify.cpp
  egserver/tests/session_test.cpp
  log/ConsoleLog.cpp
  manager/attendance/ReportComputations.cpp
  manager/attendance/ScheduleTestCommands.cpp
  manager/attendance/WorkReportPane.cpp
  manager/attendance/records/OvertimeRecordPane.cpp
  manager/attendance/records/SupplementAttendPane.cpp
  manager/schedules/HolidaySchedulePane.cpp
  manager/schedules/PersonSchedulePane.cpp
  manager/schedules/ReportSchedulePane.cpp
  manager/deviceadmin/config/IPCamProperty.cpp
  manager/deviceadmin/config/tests/props_windows_test.cpp
  manager/devices/liveview/CPlayerBar.cpp
  manager/devices/liveview/CVideoPane.cpp
  manager/deviceadmin/panes/DevicePanesTestCommands.cpp
  manager/deviceadmin/panes/PropertyPageFrame.cpp
  manager/deviceadmin/panes/PropertyPageTestCommands.cpp
  manager/deviceadmin/panes/PropsTestCommands.cpp
  manager/deviceadmin/panes/PropsFrame.cpp
  manager/devices/tree/DeviceTreeCtrl.cpp
  manager/personnel/CardImport.cpp
  manager/personnel/DeviceCard.cpp
  manager/personnel/UserInfoPane.cpp
  manager/personnel/tests/personnel_windows_test.cpp
  manager/shell/PersonQueries.cpp
  manager/controls/EditDropDown.cpp
  netclient/audio/DirectSoundPlayer.cpp
  netclient/audio/WaveOut.cpp
  netclient/device/SessionCommandExports.cpp
  netclient/record/replay/AVSourceFile.cpp
  netclient/recorder/RecorderUpgrade.cpp
  netclient/render/DirectDrawRender.cpp
  netclient/source/AVSourcePvqTcp.cpp
  netclient/source/AVSourceRtspTcp.cpp
  netclient/source/AVSourceUdp.cpp
  netclient/talk/Broadcast.cpp
  platform/gdi/tests/images_test.cpp
  platform/gdi/tests/region_test.cpp
  platform/gdi/tests/text_test.cpp
  platform/mfc/docking/src/CAutoHideFrame.cpp
  platform/mfc/src/CDC.cpp
  platform/mfc/src/CMenu.cpp
  platform/res/src/rc/id_check.cpp
  platform/ui/src/commdlg/folder_dialog.cpp
  platform/ui/src/controls/combobox.cpp
  platform/ui/src/controls/ipaddress.cpp
  platform/ui/src/controls/monthcal.cpp
  platform/ui/src/controls/rebar.cpp
  platform/ui/src/controls/statusbar.cpp
  platform/ui/src/controls/tab.cpp
  platform/ui/src/controls/toolbar.cpp
  platform/ui/src/controls/tooltip.cpp
  platform/ui/src/core/window_list.cpp
  platform/ui/src/core/window_tree.cpp
  platform/ui/src/dialogs/dialog_keyboard.cpp
  platform/ui/src/input/input.cpp
  platform/ui/src/paint/layered.cpp
  platform/ui/src/paint/painting.cpp
  platform/ui/tests/lists_combo_tests.cpp
  recordserver/RecordServerDlg.cpp
  server/attendance/src/AttendanceImports.cpp
  server/attendance/src/RecentEmailList.cpp
  server/attendance/src/ReportBuilders.cpp
  server/protocol/devices/DeviceDataCodes.cpp
)

function(kdx_unity_target tgt)
  get_target_property(type ${tgt} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(wanted ${tgt} KDX_UNITY)
  if(DEFINED wanted AND NOT wanted MATCHES "-NOTFOUND$" AND NOT wanted)
    return()
  endif()
  get_target_property(srcdir ${tgt} SOURCE_DIR)
  get_target_property(bindir ${tgt} BINARY_DIR)
  get_target_property(sources ${tgt} SOURCES)
  set(kept "")
  set(batchable "")
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<")
      list(APPEND kept "${src}")
      continue()
    endif()
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${srcdir}")
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${path}")
    set(apart FALSE)
    string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR rel MATCHES "^\\.\\./" OR in_build EQUAL 0 OR rel IN_LIST KDX_UNITY_APART)
      set(apart TRUE)
    else()
      get_source_file_property(language "${path}" TARGET_DIRECTORY ${tgt} LANGUAGE)
      if(language AND NOT language STREQUAL "CXX" AND NOT language MATCHES "-NOTFOUND$")
        set(apart TRUE)
      endif()
      foreach(prop SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY COMPILE_DEFINITIONS COMPILE_OPTIONS
                   COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value "${path}" TARGET_DIRECTORY ${tgt} ${prop})
        if(value AND NOT value MATCHES "-NOTFOUND$")
          set(apart TRUE)
        endif()
      endforeach()
    endif()
    if(apart)
      list(APPEND kept "${path}")
    else()
      list(APPEND batchable "${rel}")
    endif()
  endforeach()
  list(LENGTH batchable n)
  if(n LESS 2)
    return()
  endif()
  # Batches of even size: 17 sources make two of 9 and 8, not 16 and 1.
  math(EXPR batches "(${n} + ${KDX_UNITY_BATCH} - 1) / ${KDX_UNITY_BATCH}")
  math(EXPR per "(${n} + ${batches} - 1) / ${batches}")
  set(files "")
  set(content "")
  set(count 0)
  set(index 0)
  foreach(rel IN LISTS batchable)
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL per)
      set(file "${bindir}/kdx-unity/${tgt}-${index}.cpp")
      file(CONFIGURE OUTPUT "${file}" CONTENT "// One unity batch of ${tgt} (cmake/kdx_unity.cmake).\n${content}")
      list(APPEND files "${file}")
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    set(file "${bindir}/kdx-unity/${tgt}-${index}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "// One unity batch of ${tgt} (cmake/kdx_unity.cmake).\n${content}")
    list(APPEND files "${file}")
  endif()
  # g++ reports a class whose base is in an anonymous namespace unless both
  # are in the main file; in a batch no source is.
  set_source_files_properties(${files} TARGET_DIRECTORY ${tgt} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set_property(TARGET ${tgt} PROPERTY SOURCES ${kept} ${files})
endfunction()

# Every processed folder from dir down; the targets of those at or below one
# of the wanted folders (absolute paths) are batched.
function(kdx_unity_folder dir wanted)
  set(inside FALSE)
  foreach(w IN LISTS wanted)
    if(dir STREQUAL w OR dir MATCHES "^${w}/")
      set(inside TRUE)
    endif()
  endforeach()
  if(inside)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(tgt IN LISTS targets)
      kdx_unity_target(${tgt})
    endforeach()
  endif()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kdx_unity_folder("${sub}" "${wanted}")
  endforeach()
endfunction()

function(kdx_unity_under)
  if(NOT KDX_UNITY)
    return()
  endif()
  set(wanted "")
  foreach(folder IN LISTS ARGN)
    list(APPEND wanted "${CMAKE_SOURCE_DIR}/${folder}")
  endforeach()
  if(NOT wanted)
    set(wanted "${CMAKE_SOURCE_DIR}")
  endif()
  kdx_unity_folder("${CMAKE_SOURCE_DIR}" "${wanted}")
endfunction()
