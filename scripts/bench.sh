#!/usr/bin/env bash
# Builds and runs the frame benchmark: frames per second of the plugin next to a
# passthrough effect, and the GL objects, uniform lookups and readbacks per frame.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux-release
cmake --build --preset linux-release -j"$(nproc)" --target frame_benchmark
./build/bench/frame_benchmark "$@"
