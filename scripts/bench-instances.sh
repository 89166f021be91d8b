#!/usr/bin/env bash
# Builds and runs the stacked-instances benchmark: 1, 4 and 8 instances processing
# 1920 x 1080 frames in one context (frame time against N times one instance, texture
# memory, programs) and the time to a new instance's first frame. Options go to the
# program, e.g. --debris or --size 1280x720.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux-release > /dev/null
cmake --build --preset linux-release -j"$(nproc)" --target instance_stack > /dev/null
./build/bench/instance_stack "$@"
