# OLE drag and drop (afxole.h) and AfxOleInit over platform/shell's.
target_sources(kdx_mfc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/afxole.cpp)
target_link_libraries(kdx_mfc PUBLIC kdx_platform_shell)
kdx_test(mfc_ole_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ole_test.cpp ${CMAKE_SOURCE_DIR}/platform/ui/tests/headless.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lsan_suppressions.cpp
  LIBS kdx_mfc)
