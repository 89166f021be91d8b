#!/usr/bin/env bash
# Builds GLEW as a static library for 64-bit Windows with the MinGW-w64 cross compiler,
# from Debian's `glew` source package:
#   scripts/glew-mingw.sh <folder>
# leaves <folder>/include/GL/{glew.h,wglew.h}, <folder>/lib/libglew32.a (GLEW_STATIC)
# and <folder>/VERSION (the Debian source version).
#
# The source comes from the archive this machine already installs from
# (scripts/glew-source.sh, with a private apt folder under <folder>/apt).
#
# A finished build is reused: a second run with the same recipe fetches and compiles
# nothing. CC overrides the compiler (default: x86_64-w64-mingw32-gcc-posix).
set -euo pipefail

out="${1:?usage: scripts/glew-mingw.sh <folder>}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
recipe=2 # bump when the build below changes, so cached results are rebuilt
stamp="$out/lib/.recipe"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && [ -f "$out/lib/libglew32.a" ] &&
  [ -f "$out/include/GL/glew.h" ] && [ -f "$out/include/GL/wglew.h" ]; then
  echo "glew-mingw: using $out (GLEW $(cat "$out/VERSION"))"
  exit 0
fi

cc="${CC:-}"
if [ -z "$cc" ]; then
  for candidate in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc; do
    command -v "$candidate" >/dev/null && { cc="$candidate"; break; }
  done
fi
[ -n "$cc" ] || { echo "glew-mingw: no MinGW-w64 C compiler; run scripts/setup.sh" >&2; exit 1; }
ar="$(command -v x86_64-w64-mingw32-ar || true)"
[ -n "$ar" ] || { echo "glew-mingw: x86_64-w64-mingw32-ar missing; run scripts/setup.sh" >&2; exit 1; }

# [SECTION] The source package, fetched once into <folder>/src (scripts/glew-source.sh).
src_dir=$(bash "$(dirname "${BASH_SOURCE[0]}")/glew-source.sh" "$out/src" "$out/apt" glew-mingw)
version=$(cd "$src_dir" && dpkg-parsechangelog -S Version 2>/dev/null || basename "$src_dir")

# [SECTION] Static library: glew.c compiled as GLEW's own Windows build does for the
# static variant (GLEW_STATIC, no GLU), archived as libglew32.a.
echo "glew-mingw: building GLEW $version with $cc"
build_dir="$out/build"
rm -rf "$build_dir" "$out/lib" "$out/include"
mkdir -p "$build_dir" "$out/lib" "$out/include/GL"
"$cc" -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$src_dir/include" \
  -c "$src_dir/src/glew.c" -o "$build_dir/glew.o"
"$ar" rcs "$out/lib/libglew32.a" "$build_dir/glew.o"
cp "$src_dir/include/GL/glew.h" "$src_dir/include/GL/wglew.h" "$out/include/GL/"
cp "$src_dir/LICENSE.txt" "$out/LICENSE.txt" 2>/dev/null || true
echo "$version" >"$out/VERSION"
echo "$recipe" >"$stamp"
echo "glew-mingw: $out/lib/libglew32.a (GLEW $version)"
