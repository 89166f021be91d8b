#!/usr/bin/env bash
# Shows that tests/windows/check-dll.sh rejects faulty modules: copies of the built DLL
# with one fault each (other machine, renamed export, a MinGW runtime DLL, glew32.dll or
# shell32.dll among the imports) and a missing file must each fail with the matching
# message.
#   tests/windows/check-dll-selftest.sh <objdump> <VivorERA.dll>
set -uo pipefail

objdump="${1:-}"
dll="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
check="$here/check-dll.sh"

if [ -z "$dll" ] || [ ! -f "$dll" ]; then
  echo "FAIL: the Windows DLL '$dll' does not exist; build it with scripts/build-windows.sh"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# patch <file> <offset> <bytes as printf escapes>
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# replace_all <file> <old text> <new text, at most as long; NUL-padded>
replace_all() {
  local offsets
  offsets=$(LC_ALL=C grep -abo -- "$2" "$1" | cut -d: -f1)
  [ -n "$offsets" ] || { echo "selftest: '$2' not found in $1"; return 1; }
  for o in $offsets; do
    { printf '%s' "$3"; head -c $((${#2} - ${#3})) /dev/zero; } | dd of="$1" bs=1 seek="$o" conv=notrunc status=none
  done
}
# expect_failure <name> <expected FAIL text> <file>
expect_failure() {
  local out
  out=$(bash "$check" "$objdump" "$3" 2>&1)
  local rc=$?
  if [ "$rc" -ne 0 ] && grep -qF -- "FAIL: $2" <<<"$out"; then
    echo "ok:   $1 is rejected"
  else
    echo "FAIL: $1 is not rejected as expected (exit $rc, wanted 'FAIL: $2'); output:"
    sed 's/^/      /' <<<"$out"
    failures=$((failures + 1))
  fi
}

# A 32-bit machine type (i386, 0x014c) in the COFF header.
cp "$dll" "$work/i386.dll"
pe=$(od -An -tu4 --endian=little -j 60 -N4 "$dll" | tr -d ' ')
patch "$work/i386.dll" $((pe + 4)) '\x4c\x01'
expect_failure "a DLL for another machine" "machine is x86-64" "$work/i386.dll"

# expect_renamed_failure <name> <text in the DLL> <its replacement> <expected FAIL text>:
# a copy of the DLL with every occurrence of the text replaced must be rejected.
expect_renamed_failure() {
  local copy
  copy="$work/$(tr -c 'A-Za-z0-9\n' _ <<<"$1").dll"
  cp "$dll" "$copy"
  if replace_all "$copy" "$2" "$3"; then
    expect_failure "$1" "$4" "$copy"
  else
    failures=$((failures + 1))
  fi
}

expect_renamed_failure "a DLL without the plugMain export" plugMain plugMaiN \
  "exports are exactly plugMain and SetLogCallback"
# Import names renamed in place: kernel32.dll is in every module, msvcrt.dll has the
# length of glew32.dll.
expect_renamed_failure "a DLL importing a MinGW runtime DLL" KERNEL32.dll libgcc_s.dll "C++ runtime linked statically"
expect_renamed_failure "a DLL importing glew32.dll" msvcrt.dll glew32.dll "GLEW linked statically"
expect_renamed_failure "a DLL importing SHELL32.dll" KERNEL32.dll SHELL32.dll \
  "imports exactly KERNEL32.dll, msvcrt.dll and OPENGL32.dll"

expect_failure "a missing DLL" "the Windows DLL" "$work/missing.dll"

if [ "$failures" -ne 0 ]; then
  echo "WindowsDllCheck: $failures faulty modules not rejected"
  exit 1
fi
echo "WindowsDllCheck: every faulty module rejected"
