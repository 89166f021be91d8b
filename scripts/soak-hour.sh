#!/usr/bin/env bash
# An hour of show time through the soak: 216,000 frames at 60 frames a second, on 30:1
# strips (the smallest analysis field), the instances' clock driven by the frame count.
# Prints, every 20,000 frames, the live GL objects, the resident memory and the mean wall
# and CPU time of a frame in the block, and the time of 300 frames of a reference instance
# that lives the whole run with fixed parameters (the blocks' parameters are random, so
# their means move with the mix; the reference does the same work every time). llvmpipe
# rasterises on the calling thread (LP_NUM_THREADS=0), which is cheaper for such small
# draws; about 50 minutes on a quiet core. Not part of the test command.
#
#   bash scripts/soak-hour.sh [extra soak options]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux-release > /dev/null
cmake --build --preset linux-release -j"$(nproc)" --target soak > /dev/null
echo "soak-hour: commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(date -u '+%Y-%m-%d %H:%M UTC')"
LP_NUM_THREADS=0 ./build/bench/soak --frames 216000 --sample-every 20000 --frame-clock --strips --reference 300 "$@"
