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

# [SECTION] The DLL inside a Windows process, under Wine, against VivorERA.so's frames.
# The Linux side of the comparison drives VivorERA.so with the headless host.
set(_parity ${CMAKE_CURRENT_LIST_DIR}/parity)
add_executable(vivor_parity
  ${_parity}/ParityReference.cpp ${_parity}/ModuleHost.cpp ${_parity}/ParityCases.cpp ${_parity}/Picture.cpp)
target_include_directories(vivor_parity PRIVATE ${_parity} ${PROJECT_SOURCE_DIR})
target_link_libraries(vivor_parity PRIVATE vivor_headless)
target_compile_options(vivor_parity PRIVATE ${VIVOR_WARNINGS})
add_dependencies(vivor_parity VivorERA)

set(VIVOR_WINDOWS_HOST "${PROJECT_SOURCE_DIR}/build-windows/vivor_winhost.exe" CACHE FILEPATH
  "The cross-built Windows test host run under Wine by WindowsDllUnderWine_test")
add_test(NAME WindowsDllUnderWine_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-dll-under-wine.sh ${VIVOR_WINDOWS_DLL} ${VIVOR_WINDOWS_HOST}
    $<TARGET_FILE:vivor_parity> $<TARGET_FILE:VivorERA> ${CMAKE_BINARY_DIR}/windows-dll)
# Its longest run (with the Wine prefix made once) starts first, beside the other tests.
set_tests_properties(WindowsDllUnderWine_test PROPERTIES TIMEOUT 1200 LABELS windows COST 1000)
# The run fails, saying why, without Wine or an X server.
add_test(NAME WindowsWineMissing_test COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-dll-under-wine-selftest.sh)
set_tests_properties(WindowsWineMissing_test PROPERTIES TIMEOUT 120 LABELS windows)
