# Read by cmake/toolchain-zig-macos.cmake as the C++ rules override.
# A module is a Mach-O dylib for macOS 11 of this architecture (hosts dlopen it from
# the bundle); the arm64 slice gets the ad-hoc code signature Apple silicon requires.
string(REPLACE ";" " " _vivor_link_inputs "${VIVOR_MACOS_LINK_INPUTS}")
set(CMAKE_CXX_CREATE_SHARED_MODULE
  "<CMAKE_LINKER> -arch ${VIVOR_MACOS_ARCH} -platform_version macos 11.0 11.0 -dylib -fatal_warnings <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES> ${_vivor_link_inputs}")

