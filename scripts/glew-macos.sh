#!/usr/bin/env bash
# Builds GLEW as a static library for one macOS architecture with Zig's C compiler, from
# Debian's `glew` source package (fetched once by scripts/glew-source.sh):
#   scripts/glew-macos.sh <folder> <source folder> <zig> <zig target>
# leaves <folder>/include/GL/glew.h, <folder>/lib/libGLEW.a (GLEW_STATIC, no GLU) and
# <folder>/VERSION. GLEW's code is compiled with hidden visibility, so the plugin exports
# none of it; on macOS it finds the GL entry points in OpenGL.framework with dlsym.
# A finished build with the same recipe is reused.
set -euo pipefail

out="${1:?usage: scripts/glew-macos.sh <folder> <source folder> <zig> <zig target>}"
src="${2:?}"
zig="${3:?}"
target="${4:?}"
mkdir -p "$out"
recipe="1 $target"
stamp="$out/lib/.recipe"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && [ -f "$out/lib/libGLEW.a" ] && [ -f "$out/include/GL/glew.h" ]; then
  exit 0
fi

src_dir=$(bash "$(dirname "${BASH_SOURCE[0]}")/glew-source.sh" "$src/src" "$src/apt" glew-macos)
version=$(cd "$src_dir" && dpkg-parsechangelog -S Version 2>/dev/null || basename "$src_dir")
echo "glew-macos: building GLEW $version for $target"
rm -rf "$out/build" "$out/lib" "$out/include"
mkdir -p "$out/build" "$out/lib" "$out/include/GL"
"$zig" cc -target "$target" -O2 -fvisibility=hidden -DGLEW_STATIC -DGLEW_NO_GLU -I"$src_dir/include" \
  -c "$src_dir/src/glew.c" -o "$out/build/glew.o"
"$zig" ar rcs "$out/lib/libGLEW.a" "$out/build/glew.o"
cp "$src_dir/include/GL/glew.h" "$out/include/GL/"
cp "$src_dir/LICENSE.txt" "$out/LICENSE.txt" 2>/dev/null || true
echo "$version" >"$out/VERSION"
echo "$recipe" >"$stamp"
