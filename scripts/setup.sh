#!/usr/bin/env bash
# Installs what the build, the tests and the Windows and macOS cross-builds need on Debian 12.
# Runs as root, or through sudo when it is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libglew-dev libegl-dev libgl-dev zlib1g-dev
  # Mesa's runtime (EGL, llvmpipe, GLX, the dispatch and buffer libraries): listed so
  # that the tests run on the versions users get, not on an older image's.
  libegl-mesa0 libgl1-mesa-dri libglx-mesa0 libglapi-mesa libgbm1
  # The picture tests also run on Mesa's other two drivers without a GPU: softpipe (in
  # libgl1-mesa-dri) and zink, which draws GL through Vulkan on lavapipe.
  mesa-vulkan-drivers
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # The render tool's tests make clips with sound, rotation tags and .ts files with the
  # ffmpeg command line.
  ffmpeg
  # vivor_live: its window and panel, cameras through FFmpeg's device input, and the
  # keys its tests type on a private X server.
  libglfw3-dev libimgui-dev libavdevice-dev xdotool
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 dpkg-dev
  # The Windows DLL run under Wine on an X server: GL through GLX on Mesa, and the X
  # libraries Wine's display driver loads at run time.
  wine64 xvfb libgl1 libglx-mesa0 libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1
  libxinerama1 libxxf86vm1 libxfixes3
  # The macOS cross-build (scripts/build-macos.sh): ld64.lld-16 links each architecture
  # (lld 14's Mach-O linker has a data race in its export-trie builder that crashes it
  # now and then), llvm-lipo and llvm-objdump/llvm-nm make and read the universal file,
  # python3 writes the OpenGL stub and checks the bundle. Its compiler, Zig, comes from
  # npm (with the machine's Node.js; Debian's npm package is not installed over it).
  lld-16 llvm python3
  # The release packages (scripts/package.sh) and their checks.
  zip unzip
  # The segmentation model reader reads the .tflite FlatBuffer with the library's
  # header-only table access (also in the Windows and macOS cross-builds).
  libflatbuffers-dev
  # Photographs with and without people for the segmentation network's tests, and the
  # library that reads them there (JPEG, PNG) and writes its mattes (tests/support).
  opencv-doc libstb-dev
  # The labels of the gallery's tiles (scripts/gallery.sh).
  fonts-dejavu-core
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  sudo=sudo
fi
# Always against a fresh package list: an install of a listed package that is out of
# date upgrades it, so builds and tests run on what the package source serves today.
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
  --no-install-recommends "${packages[@]}"

# The segmentation networks the module embeds: npm ci into the source tree, checksummed.
bash "$(dirname "${BASH_SOURCE[0]}")/models.sh"
