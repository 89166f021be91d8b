#!/usr/bin/env bash
# Runs VivorERA.dll inside a Windows process and compares its frames with VivorERA.so's:
#   tests/windows/run-dll-under-wine.sh <VivorERA.dll> <vivor_winhost.exe> <vivor_parity> <VivorERA.so> <folder>
#
# 1. vivor_parity renders the reference frames with VivorERA.so (Linux headless host).
# 2. The Windows test host runs under Wine (Debian's wine64) on a private Xvfb display,
#    GL through Wine's opengl32 on the X server's GLX (Mesa llvmpipe): the DLL is copied
#    alone into a plugin folder and loaded from there, renders the same frames and passes
#    the host-level checks, and answers the thumbnail calls with the stored picture
#    (host/Thumbnail.pam of this source tree, or VIVOR_THUMBNAIL); a second run with GL limited to 3.3 checks the compiler's
#    message on the debugger output.
# 3. vivor_parity compares the two sets of frames.
#
# Everything lives in <folder>: the Wine prefix (made on the first run, about 20 s, then
# reused), a home folder for Wine (so it links no real user folder), the pictures. Wine or
# Xvfb missing or not starting is a failure that says what is missing. VIVOR_WINE and
# VIVOR_XVFB name another Wine launcher or X server.
set -uo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 <VivorERA.dll> <vivor_winhost.exe> <vivor_parity> <VivorERA.so> <folder>" >&2
  exit 2
fi
dll=$1 host=$2 parity=$3 module=$4 work=$5

xvfb_pid=""
reference_pid=""
wineserver=""
cleanup() {
  [ -n "$reference_pid" ] && kill "$reference_pid" 2>/dev/null
  [ -n "$wineserver" ] && [ -n "${WINEPREFIX:-}" ] && "$wineserver" -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "WindowsDllUnderWine: failed"
  exit 1
}
elapsed() { echo "$(($(date +%s) - $1)) s"; }

# [SECTION] What the run needs (VIVOR_WINE and VIVOR_XVFB name other programs)
wine=${VIVOR_WINE:-}
if [ -z "$wine" ]; then
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
  done
fi
[ -n "$wine" ] && [ -x "$wine" ] ||
  fail "Wine is not installed: no launcher ${wine:-/usr/lib/wine/wine64} (Debian package wine64; scripts/setup.sh installs it)"
for candidate in "$(dirname "$wine")/wineserver" "$(command -v wineserver 2>/dev/null)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then wineserver=$candidate; break; fi
done
[ -n "$wineserver" ] || fail "wineserver not found next to $wine (Debian package wine64)"
xvfb=${VIVOR_XVFB:-$(command -v Xvfb 2>/dev/null)}
[ -n "$xvfb" ] && [ -x "$xvfb" ] ||
  fail "Xvfb is not installed: no ${xvfb:-Xvfb} (Debian package xvfb; scripts/setup.sh installs it)"
[ -f "$dll" ] || fail "the Windows DLL $dll does not exist: build it with scripts/build-windows.sh"
[ -f "$host" ] || fail "the Windows test host $host does not exist: build it with scripts/build-windows.sh"
[ -x "$parity" ] || fail "the reference program $parity does not exist"
[ -f "$module" ] || fail "the Linux module $module does not exist"

mkdir -p "$work" || fail "cannot make $work"
work=$(cd "$work" && pwd)
run="$work/run"
rm -rf "$run" "$work/plugins" "$work/host" "$work/logs"
mkdir -p "$run" "$work/plugins" "$work/host" "$work/home" "$work/logs"
# One file in the plugin folder, as a user installs it; the host in a folder of its own.
cp "$dll" "$work/plugins/VivorERA.dll"
cp "$host" "$work/host/vivor_winhost.exe"
thumbnail=${VIVOR_THUMBNAIL:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/host/Thumbnail.pam}
cp "$thumbnail" "$run/thumbnail.pam" || fail "no stored thumbnail $thumbnail"
started=$(date +%s)

# [SECTION] The reference frames, rendered while Wine starts
"$parity" render "$module" "$run" >"$work/logs/reference.txt" 2>&1 &
reference_pid=$!

# [SECTION] X server and Wine
"$xvfb" -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/logs/xvfb-display" 2>"$work/logs/xvfb.txt" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/logs/xvfb-display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display=$(head -n 1 "$work/logs/xvfb-display" 2>/dev/null)
if [ -z "$display" ]; then
  xvfb_pid=""
  fail "Xvfb did not start: $(tail -n 3 "$work/logs/xvfb.txt" | tr '\n' ' ')"
fi
echo "Xvfb on :$display"

unset FX_DEMO_CLOCK FX_PERF FX_PASS_TIMES MESA_GL_VERSION_OVERRIDE MESA_GLSL_VERSION_OVERRIDE MESA_SHADER_CACHE_DISABLE \
  WINELOADER WINESERVER
export DISPLAY=":$display" WINEPREFIX="$work/wine-prefix" WINEARCH=win64 WINEDEBUG=-all HOME="$work/home"
# No Mono or Gecko installer: the test host needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR

if [ ! -f "$WINEPREFIX/.vivor-prefix-ready" ]; then
  t=$(date +%s)
  rm -rf "$WINEPREFIX"
  if ! timeout 300 "$wine" wineboot -i >"$work/logs/wineboot.txt" 2>&1 || ! timeout 120 "$wineserver" -w; then
    fail "Wine could not make its prefix in $WINEPREFIX: $(tail -n 3 "$work/logs/wineboot.txt" | tr '\n' ' ')"
  fi
  [ -f "$WINEPREFIX/system.reg" ] || fail "Wine made no prefix in $WINEPREFIX (see $work/logs/wineboot.txt)"
  touch "$WINEPREFIX/.vivor-prefix-ready"
  echo "Wine prefix made in $(elapsed "$t"): $WINEPREFIX"
else
  echo "Wine prefix reused: $WINEPREFIX"
fi

wait "$reference_pid"
reference_status=$?
reference_pid=""
cat "$work/logs/reference.txt"
[ "$reference_status" -eq 0 ] || fail "the Linux reference frames could not be rendered"

# [SECTION] The DLL in a Windows process
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
plugin=$(windows_path "$work/plugins/VivorERA.dll")
status=0

t=$(date +%s)
echo "-- vivor_winhost run $plugin"
timeout 600 "$wine" "$work/host/vivor_winhost.exe" run "$plugin" "$(windows_path "$run")" --private-documents
run_status=$?
echo "   ($(elapsed "$t"), exit code $run_status)"
[ "$run_status" -eq 0 ] || status=1

t=$(date +%s)
echo "-- vivor_winhost old-gl $plugin (GL limited to 3.3)"
# Without Mesa's shader cache, which would defer the failing compile to the link.
MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330 MESA_SHADER_CACHE_DISABLE=true \
  timeout 300 "$wine" "$work/host/vivor_winhost.exe" old-gl "$plugin"
old_status=$?
echo "   ($(elapsed "$t"), exit code $old_status)"
[ "$old_status" -eq 0 ] || status=1

# [SECTION] Same frames
echo "-- comparing the DLL's frames with VivorERA.so's"
"$parity" compare "$run" || status=1
echo "pictures: $run/{input,linux,windows,difference}"

if [ "$status" -ne 0 ]; then
  [ "$run_status" -eq 0 ] && [ "$old_status" -eq 0 ] || echo "(a Wine run failed: exit codes $run_status, $old_status)"
  echo "WindowsDllUnderWine: failed ($(elapsed "$started"))"
  exit 1
fi
echo "WindowsDllUnderWine: passed ($(elapsed "$started"))"
