# Cross-compiles the plugin for 64-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64, mingw-w64-tools).
# The POSIX-threads variant is used: it provides std::mutex and std::thread; its
# winpthread runtime is linked statically along with libstdc++ and libgcc.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIVOR_MINGW_PREFIX x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${VIVOR_MINGW_PREFIX}-gcc-posix ${VIVOR_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VIVOR_MINGW_PREFIX}-g++-posix ${VIVOR_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VIVOR_MINGW_PREFIX}-windres)
find_program(CMAKE_DLLTOOL NAMES ${VIVOR_MINGW_PREFIX}-dlltool)

# Libraries and headers come only from the MinGW sysroot, never from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${VIVOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Release modules carry no symbols or debug sections (the static runtime brings some).
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_MINSIZEREL_INIT "-s")
