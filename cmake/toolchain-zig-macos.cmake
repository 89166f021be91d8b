# Cross-compiles the plugin for macOS 11 on Linux, one architecture per build folder
# (scripts/build-macos.sh makes both and joins them with llvm-lipo):
#   VIVOR_MACOS_ARCH        arm64 or x86_64
#   VIVOR_ZIG_CXX           a wrapper running `zig c++` (Zig 0.11.0, from npm), which
#                           brings clang, the macOS libc headers and libSystem's stub
#   VIVOR_MACOS_LD64        ld64.lld (Debian's lld): the Mach-O linker
#   VIVOR_MACOS_AR, _RANLIB wrappers running `zig ar` and `zig ranlib`
#   VIVOR_MACOS_LINK_INPUTS the C++ runtime archives Zig built for this architecture,
#                           libSystem's stub and the generated OpenGL.framework stub
# Zig's own Mach-O linker exports every symbol of the statically linked libc++ and has
# no exported-symbols list, so the plugin is linked by ld64.lld, which has one.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20) # macOS 11
set(CMAKE_SYSTEM_PROCESSOR ${VIVOR_MACOS_ARCH})
set(CMAKE_OSX_SYSROOT "" CACHE PATH "No SDK: Zig carries the headers" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "One architecture per build, from the Zig target" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "From the Zig target" FORCE)

if(VIVOR_MACOS_ARCH STREQUAL "arm64")
  set(_vivor_zig_target aarch64-macos.11.0)
elseif(VIVOR_MACOS_ARCH STREQUAL "x86_64")
  set(_vivor_zig_target x86_64-macos.11.0)
else()
  message(FATAL_ERROR "VIVOR_MACOS_ARCH must be arm64 or x86_64, not '${VIVOR_MACOS_ARCH}'")
endif()

set(CMAKE_CXX_COMPILER ${VIVOR_ZIG_CXX})
set(CMAKE_CXX_COMPILER_TARGET ${_vivor_zig_target})
# The compiler checks compile only; the C++ runtime is linked by the module rule below.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_LINKER ${VIVOR_MACOS_LD64})
set(CMAKE_AR ${VIVOR_MACOS_AR})
set(CMAKE_RANLIB ${VIVOR_MACOS_RANLIB})

# Variables the rule below reads, passed on to the compiler checks as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  VIVOR_MACOS_ARCH VIVOR_ZIG_CXX VIVOR_MACOS_LD64 VIVOR_MACOS_AR VIVOR_MACOS_RANLIB VIVOR_MACOS_LINK_INPUTS)

# The module's link rule (cmake/macos-link-rule.cmake) is read after CMake's Darwin
# platform files, which would otherwise replace it with a compiler-driven `-bundle` link.
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/macos-link-rule.cmake)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
