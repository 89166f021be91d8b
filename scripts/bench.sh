#!/usr/bin/env bash
# Builds and runs the frame benchmark: frames per second of the plugin next to a
# passthrough effect, the GL objects, uniform lookups and readbacks per frame, and the
# GPU time of every pass. Options go to the benchmark, e.g. --check-timers (each pass
# also bracketed with glFinish) or --frames=N (a fixed number of timed frames).
#
# Pass times that move far less with the machine's load: the rasteriser on the calling
# thread, so that each pass's time is close to its CPU time on one core:
#   LP_NUM_THREADS=0 ./build/bench/frame_benchmark --check-timers --benchmark_filter=hud_moving/1920
#
# Instruction counts of the timed frames, a repeatable measure on llvmpipe (its shaders
# run on the CPU; the rasteriser on the calling thread so that callgrind sees it all):
#   LP_NUM_THREADS=0 valgrind --tool=callgrind --collect-atstart=no \
#     --toggle-collect='*timedFrames*' ./build/bench/frame_benchmark --frames=2 --benchmark_filter=hud/1280
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux-release
cmake --build --preset linux-release -j"$(nproc)" --target frame_benchmark
./build/bench/frame_benchmark "$@"
