#!/usr/bin/env bash
# What Mask Source "Person (auto)" finds on Debian's opencv-doc samples: the table of
# docs/person-mask.md. Builds build-test/'s mask_coverage (tests/pipeline/MaskCoverage.cpp)
# if needed, takes every frame of Megamind.avi and the first 300 of vtest.avi (one
# instance sees a clip's frames in order, as a host plays it: the network runs on every
# fourth and the mask follows), and prints per picture or clip the mean mask, the share of the frame above
# 0.5 and, for a clip, the lowest and highest share of a frame.
#
#   scripts/mask-coverage.sh [--masks DIR]    DIR: the masks as grey PNGs, to look at
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data=/usr/share/doc/opencv-doc/examples/data
[ -d "$data" ] || { echo "mask-coverage.sh: $data is missing (Debian package opencv-doc)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "mask-coverage.sh: ffmpeg is needed" >&2; exit 1; }
program="$root/build-test/tests/mask_coverage"
[ -x "$program" ] || cmake --build --preset linux-debug -j"${JOBS:-2}" --target mask_coverage >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Megamind.avi" "$work/vtest.avi"
ffmpeg -v error -i "$data/Megamind.avi" "$work/Megamind.avi/f_%04d.png"
ffmpeg -v error -i "$data/vtest.avi" -frames:v 300 "$work/vtest.avi/f_%04d.png"
pictures=(messi5.jpg basketball1.png basketball2.png pic1.png orange.jpg apple.jpg fruits.jpg home.jpg building.jpg)
"$program" --gtest_brief=1 "$@" "${pictures[@]/#/$data/}" "$work/Megamind.avi" "$work/vtest.avi" | grep -v '^\[\|^$\|^Running main'
