#!/usr/bin/env bash
# Installs what is needed, builds everything and renders the effect over the built-in
# clip: a short H.264 video and a contact sheet land in out/. Arguments go to the render
# tool (a clip of your own, --set, --size ...; see ./build/tools/vivor_render --help).
#   bash scripts/run.sh --live [ARGS]   starts the live window instead (vivor_live: the
#                                        built-in clip, a clip or --camera; see --help)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux-release
cmake --build --preset linux-release -j"$(nproc)"

if [ "${1:-}" = "--live" ]; then
  shift
  exec ./build/tools/vivor_live "$@"
fi
./build/tools/vivor_info
# out/ holds this script's own renders: each run replaces them (-y).
./build/tools/vivor_render -y --out out/vivor.mp4 --sheet out/contact-sheet.png "$@"
