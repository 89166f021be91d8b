#!/usr/bin/env bash
# An hour of show time through the soak: 216,000 frames at 60 frames a second, small
# outputs, the instances' clock driven by the frame count. Prints, every 20,000 frames,
# the live GL objects, the resident memory and the mean frame time of the block; takes
# about an hour or more on llvmpipe. Not part of the test command.
#
#   bash scripts/soak-hour.sh [extra soak options]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux-release > /dev/null
cmake --build --preset linux-release -j"$(nproc)" --target soak > /dev/null
echo "soak-hour: commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(date -u '+%Y-%m-%d %H:%M UTC')"
./build/bench/soak --frames 216000 --sample-every 20000 --frame-clock "$@"
