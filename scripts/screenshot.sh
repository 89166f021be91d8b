#!/usr/bin/env bash
# Remakes docs/live.png, the README's picture of vivor_live: the window with its panel,
# on a private X server (Xvfb), the built-in clip with the person keyed and the debris
# layer on, taken by the program itself once 62 frames have played (two pass-time
# printouts in).
#   bash scripts/screenshot.sh [vivor_live] [out.png]
# Default: build/tools/vivor_live (bash scripts/run.sh builds it) and docs/live.png.
set -euo pipefail
cd "$(dirname "$0")/.."

live=${1:-build/tools/vivor_live}
out=${2:-docs/live.png}
[ -x "$live" ] || { echo "screenshot: $live does not exist; build it with cmake --build --preset linux-release" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "screenshot: Xvfb is not installed (Debian package xvfb; scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
cat >"$work/script" <<SCRIPT
1 set Scope=Person
1 set Material=Fragment
1 set Debris=1
1 set Studio 3D=0.5
62 screenshot $(cd "$(dirname "$out")" && pwd)/$(basename "$out")
62 quit
SCRIPT
DISPLAY=":$(cat "$work/display")" "$live" --script "$work/script"
echo "screenshot: wrote $out"
