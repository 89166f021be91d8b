#!/usr/bin/env bash
# Shows that tests/windows/run-dll-under-wine.sh fails, saying what is missing, when Wine
# is not there or cannot start, when Xvfb is not there and when Xvfb does not start; it
# never passes without having run the DLL. The Wine case runs the real Xvfb.
#   tests/windows/run-dll-under-wine-selftest.sh
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A stand-in X server that exits at once, and a stand-in Wine that would pass everything.
printf '#!/bin/sh\necho "cannot open display" >&2\nexit 1\n' >"$work/dead-xvfb"
printf '#!/bin/sh\nexit 0\n' >"$work/wine64"
printf '#!/bin/sh\nexit 0\n' >"$work/wineserver"
mkdir "$work/broken"
printf '#!/bin/sh\necho "wine: could not load kernel32.dll, status c0000135" >&2\nexit 1\n' >"$work/broken/wine64"
cp "$work/wineserver" "$work/broken/wineserver"
chmod +x "$work/dead-xvfb" "$work/wine64" "$work/wineserver" "$work/broken/wine64" "$work/broken/wineserver"
touch "$work/VivorERA.dll" "$work/vivor_winhost.exe" "$work/VivorERA.so"
cp "$work/wine64" "$work/vivor_parity"

# expect_failure <name> <expected FAIL text> <environment...>
expect_failure() {
  local name=$1 want=$2
  shift 2
  local out rc
  out=$(env "$@" bash "$here/run-dll-under-wine.sh" "$work/VivorERA.dll" "$work/vivor_winhost.exe" \
    "$work/vivor_parity" "$work/VivorERA.so" "$work/run" 2>&1)
  rc=$?
  if [ "$rc" -ne 0 ] && grep -qF -- "FAIL: $want" <<<"$out"; then
    echo "ok:   $name fails the run: $(grep -m1 -F 'FAIL:' <<<"$out")"
  else
    echo "FAIL: $name does not fail the run as expected (exit $rc, wanted 'FAIL: $want'); output:"
    sed 's/^/      /' <<<"$out"
    failures=$((failures + 1))
  fi
}

expect_failure "no Wine" "Wine is not installed" VIVOR_WINE="$work/no-wine64"
expect_failure "no Xvfb" "Xvfb is not installed" VIVOR_WINE="$work/wine64" VIVOR_XVFB="$work/no-Xvfb"
expect_failure "an X server that does not start" "Xvfb did not start" \
  VIVOR_WINE="$work/wine64" VIVOR_XVFB="$work/dead-xvfb"
expect_failure "a Wine that cannot start" "Wine could not make its prefix" VIVOR_WINE="$work/broken/wine64"

if [ "$failures" -ne 0 ]; then
  echo "WindowsWineMissing: $failures missing pieces not reported"
  exit 1
fi
echo "WindowsWineMissing: every missing piece fails the run with its reason"
