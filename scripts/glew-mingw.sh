#!/usr/bin/env bash
# Builds GLEW as a static library for 64-bit Windows with the MinGW-w64 cross compiler,
# from Debian's `glew` source package:
#   scripts/glew-mingw.sh <folder>
# leaves <folder>/include/GL/{glew.h,wglew.h}, <folder>/lib/libglew32.a (GLEW_STATIC)
# and <folder>/VERSION (the Debian source version).
#
# The source comes from the archive this machine already installs from: the deb
# entries of the system's apt sources (one-line lists and deb822 .sources files alike)
# are turned into deb-src entries in a private apt folder under <folder>/apt, and
# `apt-get source` runs against that folder alone. The system's apt configuration,
# lists and lock are not touched, and no repository host is named here.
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
command -v dpkg-source >/dev/null || { echo "glew-mingw: dpkg-source missing (package dpkg-dev)" >&2; exit 1; }

# [SECTION] The source package, fetched once into <folder>/src.
src_dir=$(find "$out/src" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' 2>/dev/null | head -n 1 || true)
if [ -z "$src_dir" ] || [ ! -f "$src_dir/src/glew.c" ]; then
  apt_dir="$out/apt"
  rm -rf "$apt_dir" "$out/src"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$out/src"

  # Where the system keeps its sources, as apt itself resolves them.
  eval "$(apt-config shell system_list Dir::Etc::SourceList/f system_parts Dir::Etc::SourceParts/d)"
  list_files=()
  [ -f "${system_list:-}" ] && list_files+=("$system_list")
  sources_files=()
  if [ -d "${system_parts:-}" ]; then
    for f in "$system_parts"*.list; do [ -f "$f" ] && list_files+=("$f"); done
    for f in "$system_parts"*.sources; do [ -f "$f" ] && sources_files+=("$f"); done
  fi

  # One-line format: every "deb" line becomes a "deb-src" line with the same options.
  : >"$apt_dir/sources.list"
  for f in "${list_files[@]}"; do
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f" >>"$apt_dir/sources.list"
  done
  # deb822 format: every enabled stanza whose Types include "deb" is kept whole (its
  # Signed-By and other fields with it) with "Types: deb-src".
  for f in "${sources_files[@]}"; do
    awk '
      function flush() {
        if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && tolower(enabled) != "no") {
          for (i = 1; i <= n; i++) print (i == typesLine ? "Types: deb-src" : lines[i])
          print ""
        }
        n = 0; types = ""; enabled = ""; typesLine = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { lines[++n] = $0 }
      tolower($1) == "types:" { types = $0; sub(/^[^:]*:/, "", types); typesLine = n }
      tolower($1) == "enabled:" { enabled = $2 }
      END { flush() }' "$f" >>"$apt_dir/sources.list.d/system.sources"
  done
  if ! grep -qs . "$apt_dir/sources.list" "$apt_dir/sources.list.d/system.sources"; then
    echo "glew-mingw: no deb entries found in the system's apt sources (${system_list:-?}, ${system_parts:-?})" >&2
    exit 1
  fi

  apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::status=/dev/null"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)"
    -o "Acquire::Languages=none"
  )
  echo "glew-mingw: fetching the source index into $apt_dir"
  # An entry without sources (a third-party repository) only warns; the archive's own
  # entries carry glew.
  apt-get "${apt_options[@]}" -qq update || echo "glew-mingw: apt-get update reported errors; trying the source anyway" >&2
  echo "glew-mingw: apt-get source glew"
  (cd "$out/src" && apt-get "${apt_options[@]}" -qq source glew)
  src_dir=$(find "$out/src" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' | head -n 1)
  if [ -z "$src_dir" ] || [ ! -f "$src_dir/src/glew.c" ]; then
    echo "glew-mingw: the glew source package did not unpack into $out/src" >&2
    exit 1
  fi
fi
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
