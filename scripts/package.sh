#!/usr/bin/env bash
# Builds what the release needs and writes the packages to dist/:
#   VivorERA-<version>-windows-x64.zip   VivorERA.dll, INSTALL.txt, THIRD-PARTY-NOTICES.txt, looks/
#   VivorERA-<version>-macos.zip         VivorERA.bundle, the same texts and looks (only where
#                                        scripts/build-macos.sh and its toolchain, npm, exist)
#   vivor-<version>-linux-x86_64.tar.gz  the module, vivor_render, vivor_live, vivor_info,
#                                        INSTALL.txt, DEBIAN-PACKAGES.txt, the notices, looks/
#   SHA256SUMS                           for the packages
#
#   scripts/package.sh [dist folder]
#
# <version> is the CMake project version. The Linux programs are built in build-package/
# (Release; the tools carry RUNPATH $ORIGIN and load VivorERA.so by its bare name, so they
# find the module beside them wherever the archive is unpacked), the DLL in build-windows/
# (scripts/build-windows.sh; no symbols). Archives are reproducible: every file has the
# time of the current commit, fixed owner and modes, and entries in name order, so two runs
# on one commit write the same bytes. JOBS sets the parallel build jobs (default 2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="${1:-$root/dist}"
jobs="${JOBS:-2}"
cd "$root"
mkdir -p "$dist"
dist="$(cd "$dist" && pwd)"

# [SECTION] Builds
linux_build="$root/build-package"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset linux-release -B "$linux_build" "${launcher[@]}" -DVIVOR_PORTABLE_TOOLS=ON >/dev/null
cmake --build "$linux_build" -j "$jobs" --target VivorERA vivor_render vivor_live vivor_info
version=$(sed -n 's/^#define VIVOR_VERSION_STRING "\(.*\)"$/\1/p' "$linux_build/generated/VivorVersion.h")
[ -n "$version" ] || { echo "package: no version in $linux_build/generated/VivorVersion.h" >&2; exit 1; }
bash "$root/scripts/build-windows.sh" "$root/build-windows"

# Every file in the archives gets the time of the commit (or of the version's changelog
# entry's file outside a git checkout).
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/CHANGELOG.md")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Fixed modes and times for everything under a folder.
settle() { # settle <folder>
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod 644 {} +
  if [ $# -gt 1 ]; then chmod 755 "${@:2}"; fi
  find "$1" -exec touch -h -d "@$epoch" {} +
}

# A zip of a folder's contents, entries in name order, no extra fields (owner, times
# beyond the DOS one), times in UTC.
make_zip() { # make_zip <zip> <folder>
  rm -f "$1"
  (cd "$2" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$1" -@)
}

notice() { # notice <title> <file...>: one section of a notices file
  printf '\n%s\n%s\n\n' "$1" "$(printf '=%.0s' $(seq ${#1}))"
  for file in "${@:2}"; do
    cat "$file"
    printf '\n'
  done
}

notices_head() { # notices_head <what the package holds>
  cat <<EOF
Vivor ERA $version: notices
$(printf '=%.0s' $(seq $((${#version} + 19))))

Vivor ERA itself: LICENCE NOT YET CHOSEN. The project's owners decide the licence of
Vivor ERA's own code; until they do, this line stands in for it.

$1

The full licence texts follow, each taken from the copyright file Debian ships with the
package the piece comes from.
EOF
}

# The segmentation networks embedded in the module: their origin and licence, in every
# package's notices.
model_notice() {
  notice "MediaPipe selfie segmentation networks (Apache License 2.0)" \
    "$root/packaging/NOTICE-selfie-segmentation.txt" /usr/share/common-licenses/Apache-2.0
}

installs() { sed "s/@VERSION@/$version/g" "$root/packaging/INSTALL-$1.txt"; }

# [SECTION] Windows
win="$stage/windows"
mkdir -p "$win/looks"
cp "$root/build-windows/VivorERA.dll" "$win/VivorERA.dll"
cp "$root"/looks/*.json "$win/looks/"
installs windows >"$win/INSTALL.txt"
{
  notices_head "VivorERA.dll has these pieces linked into it:
- GLEW, the OpenGL Extension Wrangler (BSD 3-clause, Mesa/MIT and Expat licences), built
  from Debian's glew source package.
- The GCC runtime of MinGW-w64, linked statically: libstdc++ and libgcc (GPL 3 with the
  GCC Runtime Library Exception 3.1, which lets the runtime be combined with the plugin
  under the plugin's own terms).
- The MinGW-w64 runtime and its winpthreads library, linked statically (Zope Public
  License 2.1, MIT and BSD-style licences; parts in the public domain)."
  notice "GLEW" /usr/share/doc/libglew-dev/copyright
  notice "GCC runtime: libstdc++ and libgcc (with the GCC Runtime Library Exception)" \
    /usr/share/doc/gcc-mingw-w64-base/copyright
  notice "GNU General Public License, version 3 (the GCC runtime's licence; see the exception above)" \
    /usr/share/common-licenses/GPL-3
  notice "MinGW-w64 runtime and winpthreads" /usr/share/doc/mingw-w64-common/copyright
  model_notice
} >"$win/THIRD-PARTY-NOTICES.txt"
settle "$win"
windows_zip="VivorERA-$version-windows-x64.zip"
make_zip "$dist/$windows_zip" "$win"
packages=("$windows_zip")

# [SECTION] macOS, where its build script and toolchain exist
macos_zip="VivorERA-$version-macos.zip"
rm -f "$dist/$macos_zip"
if [ -f "$root/scripts/build-macos.sh" ] && command -v npm >/dev/null; then
  bash "$root/scripts/build-macos.sh" "$root/build-macos"
  mac="$stage/macos"
  mkdir -p "$mac/looks"
  cp -R "$root/build-macos/VivorERA.bundle" "$mac/VivorERA.bundle"
  cp "$root"/looks/*.json "$mac/looks/"
  installs macos >"$mac/INSTALL.txt"
  {
    notices_head "VivorERA.bundle has these pieces linked into it:
- GLEW, the OpenGL Extension Wrangler, built from Debian's glew source package.
- LLVM's libc++ and libc++abi as Zig builds them (Apache License 2.0 with LLVM Exceptions)."
    notice "GLEW" /usr/share/doc/libglew-dev/copyright
    notice "Apache License 2.0 (libc++, libc++abi; with the LLVM Exceptions)" /usr/share/common-licenses/Apache-2.0
    model_notice
  } >"$mac/THIRD-PARTY-NOTICES.txt"
  settle "$mac" "$mac/VivorERA.bundle/Contents/MacOS/VivorERA"
  make_zip "$dist/$macos_zip" "$mac"
  packages+=("$macos_zip")
else
  echo "package: no macOS zip: $([ -f "$root/scripts/build-macos.sh" ] && echo "npm (the macOS toolchain's installer) is missing" || echo "scripts/build-macos.sh does not exist yet")"
fi

# [SECTION] Linux
linux_name="vivor-$version-linux-x86_64"
lin="$stage/$linux_name"
mkdir -p "$lin/looks"
programs=(vivor_render vivor_live vivor_info)
cp "$linux_build/VivorERA.so" "$lin/"
for program in "${programs[@]}"; do cp "$linux_build/tools/$program" "$lin/"; done
strip --strip-unneeded "$lin/VivorERA.so" "${programs[@]/#/$lin/}"
cp "$root"/looks/*.json "$lin/looks/"
installs linux >"$lin/INSTALL.txt"
# The Debian packages of the libraries the programs and the module load directly.
for file in "$lin/VivorERA.so" "${programs[@]/#/$lin/}"; do
  ldd "$file" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | while read -r lib; do
    if readelf -d "$file" | grep -q "NEEDED.*\[$(basename "$lib")\]"; then echo "$lib"; fi
  done
done | sort -u | while read -r lib; do
  dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib"
done | cut -d: -f1 | LC_ALL=C sort -u >"$lin/DEBIAN-PACKAGES.txt"
[ -s "$lin/DEBIAN-PACKAGES.txt" ] || { echo "package: could not list the Debian runtime packages" >&2; exit 1; }
{
  notices_head "The programs and the module use these libraries: loaded from the system's
Debian packages (DEBIAN-PACKAGES.txt), except Dear ImGui, which vivor_live has linked in:
- FFmpeg (libavformat, libavcodec, libavutil, libswscale, libavdevice, ...): the tools
  read and write clips with it; Debian builds it under the GPL 2 or later.
- GLFW (zlib licence): vivor_live's window.
- Dear ImGui (MIT licence): vivor_live's panel, linked statically.
- GLEW (BSD 3-clause, Mesa/MIT, Expat): OpenGL entry points of the module and the tools."
  notice "FFmpeg" /usr/share/doc/libavcodec59/copyright
  notice "GLFW" /usr/share/doc/libglfw3/copyright
  notice "Dear ImGui" /usr/share/doc/libimgui-dev/copyright
  notice "GLEW" /usr/share/doc/libglew-dev/copyright
  model_notice
} >"$lin/THIRD-PARTY-NOTICES.txt"
settle "$lin" "${programs[@]/#/$lin/}"
linux_tar="$linux_name.tar.gz"
(cd "$stage" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  -cf - "$linux_name" | gzip -9 -n >"$dist/$linux_tar")
packages+=("$linux_tar")

# [SECTION] Checksums
(cd "$dist" && sha256sum "${packages[@]}" >SHA256SUMS)
echo "package: $dist"
(cd "$dist" && for p in "${packages[@]}"; do printf '  %-44s %6d KiB\n' "$p" $(($(stat -c %s "$p") / 1024)); done)
