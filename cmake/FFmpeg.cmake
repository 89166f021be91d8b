# Provides the interface target vivor_ffmpeg: Debian's libavformat, libavcodec,
# libswscale, libswresample and libavutil, found through pkg-config. Included by the tools and their tests.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIVOR_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswscale libswresample libavutil)
add_library(vivor_ffmpeg INTERFACE)
target_link_libraries(vivor_ffmpeg INTERFACE PkgConfig::VIVOR_FFMPEG)
