#!/usr/bin/env bash
# Prints the versions a build and test run uses: the GL driver packages, the compilers
# and the FFmpeg libraries. The test command starts with these lines.
set -uo pipefail

package() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"; }
first_line() { "$@" 2>/dev/null | head -n 1 || true; }

echo "Mesa: libgl1-mesa-dri $(package libgl1-mesa-dri), libegl-mesa0 $(package libegl-mesa0), libglapi-mesa $(package libglapi-mesa), libgbm1 $(package libgbm1)"
echo "C++ compiler: $(first_line "${CXX:-c++}" --version)"
echo "Windows cross-compiler: $(first_line x86_64-w64-mingw32-g++-posix --version)"
echo "GLEW: $(package libglew-dev); FFmpeg: libavcodec-dev $(package libavcodec-dev); glibc: $(package libc6)"
