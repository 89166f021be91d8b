#!/usr/bin/env bash
# Installs what is needed, builds the plugin and renders the effect over the built-in
# clip: frames and a contact sheet land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux-release
cmake --build --preset linux-release -j"$(nproc)" --target VivorERA vivor_info vivor_render

./build/tools/vivor_info
./build/tools/vivor_render --out out "$@"
