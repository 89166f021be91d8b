#!/usr/bin/env bash
# Checks the cross-built Windows plugin module:
#   tests/windows/check-dll.sh <objdump> <VivorERA.dll>
# - a PE32+ DLL for x86-64;
# - exports exactly plugMain and SetLogCallback, by undecorated name;
# - imports from exactly KERNEL32.dll, msvcrt.dll and OPENGL32.dll, every import by
#   name: GLEW and the C++ runtime (libstdc++, libgcc, winpthread) are linked in, so
#   the one file loads on any 64-bit Windows without other DLLs beside the host;
# - carries the Windows side of the platform layer: wglGetCurrentContext,
#   OutputDebugStringA, the UTF-8/ANSI conversion, _wstat64, _wfopen, local time,
#   and SHGetFolderPathW looked up at run time in shell32.dll (which is not imported);
# - its version resource's LegalCopyright is LICENSE's copyright line.
# Any failed check, a missing DLL or a missing objdump makes the script exit 1.
set -uo pipefail

objdump="${1:-}"
dll="${2:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

if [ -z "$dll" ] || [ ! -f "$dll" ]; then
  echo "FAIL: the Windows DLL '$dll' does not exist; build it with scripts/build-windows.sh"
  echo "      (or point -DVIVOR_WINDOWS_DLL=... at it)"
  exit 1
fi
if [ -z "$objdump" ] || ! command -v "$objdump" >/dev/null; then
  echo "FAIL: no objdump for PE files ('$objdump'); install binutils-mingw-w64-x86-64"
  exit 1
fi
echo "checking $dll"

# [SECTION] PE headers, read from the file itself.
u16() { od -An -tu2 --endian=little -j "$1" -N2 "$dll" | tr -d ' '; }
u32() { od -An -tu4 --endian=little -j "$1" -N4 "$dll" | tr -d ' '; }
pe=$(u32 60)
if [ -z "$pe" ] || [ "$(od -An -c -j "$pe" -N4 "$dll" | tr -d ' ')" != 'PE\0\0' ]; then
  fail "the file is a PE image"
  echo "WindowsDll: not a PE file"
  exit 1
fi
machine=$(u16 $((pe + 4)))
characteristics=$(u16 $((pe + 22)))
magic=$(u16 $((pe + 24)))
check "machine is x86-64 (0x8664), found $(printf 0x%x "$machine")" test "$machine" -eq $((0x8664))
check "optional header is PE32+ (0x20b), found $(printf 0x%x "$magic")" test "$magic" -eq $((0x20b))
check "image is a DLL (IMAGE_FILE_DLL)" test $((characteristics & 0x2000)) -ne 0

# [SECTION] Export and import tables, as objdump interprets them.
if ! dump=$("$objdump" -p "$dll" 2>&1); then
  fail "$objdump -p reads the DLL: $dump"
  echo "WindowsDll: $failures of $checks checks failed"
  exit 1
fi

# Names in the export name table, one a line, sorted.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
               on && /^[[:space:]]*\[ *[0-9]+\]/ { sub(/^[[:space:]]*\[ *[0-9]+\][[:space:]]*/, ""); print; next }
               on { on = 0 }' <<<"$dump" | sort)
address_count=$(awk '/Export Address Table[[:space:]]+[0-9a-fA-F]+$/ && !done { print $NF; done = 1 }' <<<"$dump")
check "exports are exactly plugMain and SetLogCallback, found: $(tr '\n' ' ' <<<"$exports")" \
  test "$exports" = "$(printf 'SetLogCallback\nplugMain')"
check "no export by ordinal only (export address table has 2 entries, found ${address_count:-none})" \
  test "$((16#${address_count:-0}))" -eq 2

# "DLL<TAB>member" for every import; member "<none>" when imported by ordinal.
imports=$(awk '/^There is an export table/ { exit }
               /^[[:space:]]*DLL Name:/ { dll = $3; next }
               NF == 6 { dll = ""; next }   # next import directory entry
               dll != "" && NF >= 2 && NF <= 4 && $1 ~ /^[0-9a-fA-F]+$/ && $2 ~ /^[0-9]+$/ {
                 print dll "\t" ((NF >= 3) ? $3 : "<none>") }' <<<"$dump")
dlls=$(cut -f1 <<<"$imports" | sort -fu)

# Exactly these: the kernel, the C runtime every Windows has, and the OpenGL driver entry.
# USER32, GDI32 and SHELL32 are not needed at load time (the shell is loaded at run time).
expected_dlls=$(printf '%s\n' kernel32.dll msvcrt.dll opengl32.dll)
found_dlls=$(tr '[:upper:]' '[:lower:]' <<<"$dlls" | sort -u)
check "imports exactly KERNEL32.dll, msvcrt.dll and OPENGL32.dll (found: $(tr '\n' ' ' <<<"$dlls"))" \
  test "$found_dlls" = "$expected_dlls"
runtime=$(grep -iE '^(libstdc\+\+|libgcc|libwinpthread|libssp|libgomp)' <<<"$dlls" | tr '\n' ' ')
check "C++ runtime linked statically: no MinGW runtime DLL imported (found: ${runtime:-none})" \
  test -z "$runtime"
glew=$(grep -iE '^glew' <<<"$dlls" | tr '\n' ' ')
check "GLEW linked statically: no glew DLL imported (found: ${glew:-none})" test -z "$glew"
by_ordinal=$(awk -F'\t' '$2 == "<none>" { print $1 }' <<<"$imports" | sort -u | tr '\n' ' ')
check "every import is by name (ordinal-only imports from: ${by_ordinal:-none})" test -z "$by_ordinal"

imports_from() { # imports_from <dll regex> <member regex>
  awk -F'\t' -v d="$1" -v m="$2" 'tolower($1) ~ d && $2 ~ m { found = 1 } END { exit !found }' <<<"$imports"
}
check "OpenGL from opengl32.dll: wglGetCurrentContext keys the per-context caches" \
  imports_from '^opengl32\.dll$' '^wglGetCurrentContext$'
check "OpenGL from opengl32.dll: wglGetProcAddress loads the GL 2.0+ entry points (GLEW)" \
  imports_from '^opengl32\.dll$' '^wglGetProcAddress$'
for fn in OutputDebugStringA MultiByteToWideChar LoadLibraryW GetProcAddress; do
  check "kernel32.dll: $fn" imports_from '^kernel32\.dll$' "^$fn\$"
done
crt='^(msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
for fn in _wstat64 _wfopen; do
  check "C runtime: $fn" imports_from "$crt" "^$fn\$"
done
check "C runtime: local time conversion (localtime)" imports_from "$crt" 'localtime'
check "shell32.dll is not imported (SHGetFolderPathW is loaded at run time)" \
  bash -c '! grep -qi "^shell32\.dll$" <<<"$1"' _ "$dlls"
check "the DLL names \"SHGetFolderPathW\" for its run-time lookup" grep -qa 'SHGetFolderPathW' "$dll"
# L"shell32.dll": the name as UTF-16LE, matched case-insensitively byte by byte.
check "the DLL names \"shell32.dll\" (UTF-16) for LoadLibraryW" \
  bash -c 'LC_ALL=C grep -qaiP "s\\x00h\\x00e\\x00l\\x00l\\x003\\x002\\x00\\.\\x00d\\x00l\\x00l\\x00" "$1"' _ "$dll"

# [SECTION] The version resource's copyright: LICENSE's line (UTF-16 strings).
copyright="$(grep -m 1 '^Copyright ' "$(dirname "${BASH_SOURCE[0]}")/../../LICENSE"), MIT licence"
legal=$(strings -el "$dll" | grep -A1 -x LegalCopyright | tail -n 1)
check "version resource: LegalCopyright is \"$copyright\" (found \"$legal\")" test "$legal" = "$copyright"

if [ "$failures" -ne 0 ]; then
  echo "WindowsDll: $failures of $checks checks failed"
  exit 1
fi
echo "WindowsDll: all $checks checks passed"
