# Checks of the cross-built Windows module (scripts/build-windows.sh builds it). They
# read the DLL with objdump; a missing DLL or objdump fails them.
set(VIVOR_WINDOWS_DLL "${PROJECT_SOURCE_DIR}/build-windows/VivorERA.dll" CACHE FILEPATH
  "The cross-built Windows module checked by WindowsDll_test")
find_program(VIVOR_PE_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump
  DOC "objdump able to read 64-bit PE files")

add_test(NAME WindowsDll_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-dll.sh ${VIVOR_PE_OBJDUMP} ${VIVOR_WINDOWS_DLL})
add_test(NAME WindowsDllCheck_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-dll-selftest.sh ${VIVOR_PE_OBJDUMP} ${VIVOR_WINDOWS_DLL})
# Windows-specific code stays in platform/ (sources only; needs no DLL).
add_test(NAME WindowsIsolation_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-platform-isolation.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(WindowsDll_test WindowsDllCheck_test WindowsIsolation_test
  PROPERTIES TIMEOUT 120 LABELS windows)
