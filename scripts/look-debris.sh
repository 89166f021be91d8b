#!/usr/bin/env bash
# How much debris each look that needs a person (Scope "Person" in looks/*.json) adds on
# a real clip without a key: the clip rendered with the look as it is and with Debris 0,
# and the share of the frame whose colour differs (by more than 24 of 255 in a channel),
# per frame on average and at most. The clip is shown at its own shape (fitted into
# another shape it gets transparent bars and the share is of the whole frame).
#
#   scripts/look-debris.sh [--clip FILE --size WxH] [--start S] [--frames N] [--render PATH] [--least SHARE]
#
# Defaults: opencv-doc's Megamind.avi at 240 x 176, from 6 s, 60 frames, the render tool
# of build-test/ (else build/). Exits 1 when a look adds less than --least of the frame
# on average (default 0.001, a tenth of a percent: with its pieces behind the person
# hidden a look stays under it; sand's grains, a pixel or two each, add about 0.0016).
# Needs ffmpeg and python3.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
clip=/usr/share/doc/opencv-doc/examples/data/Megamind.avi
size=240x176 start=6 frames=60 least=0.001 render=""
while [ $# -gt 0 ]; do
  case "$1" in
    --clip) clip="$2"; shift ;;
    --size) size="$2"; shift ;;
    --start) start="$2"; shift ;;
    --frames) frames="$2"; shift ;;
    --render) render="$2"; shift ;;
    --least) least="$2"; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "look-debris.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$render" ]; then
  for r in "$root/build-test/tools/vivor_render" "$root/build/tools/vivor_render"; do
    [ -x "$r" ] && { render=$r; break; }
  done
fi
[ -n "$render" ] || { echo "look-debris.sh: no vivor_render built (cmake --build --preset linux-debug)" >&2; exit 1; }
if [ ! -f "$clip" ]; then
  case "$clip" in
    /usr/share/doc/opencv-doc/*) echo "look-debris.sh: $clip is missing (Debian package opencv-doc)" >&2 ;;
    *) echo "look-debris.sh: no clip $clip" >&2 ;;
  esac
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "look-debris.sh: ffmpeg is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=${size%x*} height=${size#*x}
status=0
printf '%-10s %10s %10s %10s\n' look "mean share" "most" "frames"
for look in "$root"/looks/*.json; do
  grep -q '"Scope": "Person"' "$look" || continue
  name=$(basename "$look" .json)
  for debris in on off; do
    sets=()
    [ "$debris" = off ] && sets=(--set Debris=0)
    "$render" --quiet -y --size "$size" --start "$start" --frames "$frames" --look "$look" "${sets[@]}" \
      -o "$work/$name-$debris/f_%04d.png" -- "$clip"
  done
  # Both sequences' difference as raw RGB, counted per frame.
  line=$(ffmpeg -v error -i "$work/$name-on/f_%04d.png" -i "$work/$name-off/f_%04d.png" \
    -filter_complex "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]blend=all_mode=difference" \
    -f rawvideo -pix_fmt rgb24 - | python3 -c '
import sys
w, h, least = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
n = w * h * 3
shares = []
while True:
    frame = sys.stdin.buffer.read(n)
    if len(frame) < n:
        break
    big = bytes(255 if v > 24 else 0 for v in range(256))
    marks = frame.translate(big)
    shares.append(sum(1 for i in range(0, n, 3) if marks[i] or marks[i + 1] or marks[i + 2]) / (w * h))
mean = sum(shares) / max(1, len(shares))
print("%.4f %.4f %d %d" % (mean, max(shares or [0]), len(shares), mean >= least))
' "$width" "$height" "$least")
  read -r mean most count enough <<<"$line"
  printf '%-10s %10s %10s %10s\n' "$name" "$mean" "$most" "$count"
  [ "$enough" = 1 ] || status=1
done
[ "$status" = 0 ] || echo "look-debris.sh: a look adds less than $least of the frame on average" >&2
exit "$status"
