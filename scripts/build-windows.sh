#!/usr/bin/env bash
# Cross-builds the 64-bit Windows plugin VivorERA.dll with Debian's MinGW-w64 toolchain.
#   scripts/build-windows.sh [build folder]     (default: build-windows/ in the source tree)
# GLEW is built from Debian's source package into <build folder>/glew-mingw on the first
# run (scripts/glew-mingw.sh) and linked in statically. Needs the packages of
# scripts/setup.sh. JOBS sets the parallel build jobs (default 2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-windows}"
jobs="${JOBS:-2}"

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi

cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DVIVOR_WERROR=ON
cmake --build "$build" --target VivorERA vivor_winhost -j "$jobs"
echo "build-windows: $build/VivorERA.dll, test host $build/vivor_winhost.exe"
