#!/usr/bin/env bash
# Checks that Windows-specific code stays in the platform layer: outside platform/ no
# source of the module (ffgl/, host/, fx/, effects/) uses a Windows header, type, call or
# compiler switch. ffgl/FFGLTypes.h is exempt: it declares the exports' calling
# convention and dllexport, which are part of the binary interface.
#   tests/windows/check-platform-isolation.sh <source root>
# Comments are not looked at. Exits 1 when anything is found.
set -uo pipefail

root="${1:-}"
[ -d "$root" ] || { echo "FAIL: source root '$root' not found"; exit 1; }

# Whole words (awk has no word-boundary escape) and a few header names.
words='_WIN32|_WIN64|_MSC_VER|__MINGW32__|__MINGW64__|wgl[A-Z][A-Za-z]*|__declspec|__stdcall|WINAPI|HMODULE|HWND|HANDLE|DWORD|wchar_t|OutputDebugString[AW]?|MultiByteToWideChar|WideCharToMultiByte|_wfopen|_wstat64|_wstat|SHGetFolderPath[AW]?|LoadLibrary[AW]?|LoadLibraryEx[AW]?|GetProcAddress'
pattern="(^|[^A-Za-z0-9_])($words)([^A-Za-z0-9_]|\$)|<(windows|shlobj|winbase|wingdi)\\.h>"

# scan <folder>: prints file:line: text for every code line (comments removed) that matches.
scan() {
  local dir="$1"
  local areas=()
  for area in ffgl host fx effects; do [ -d "$dir/$area" ] && areas+=("$dir/$area"); done
  [ ${#areas[@]} -eq 0 ] && return
  find "${areas[@]}" \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -type f -print0 |
    while IFS= read -r -d '' file; do
      rel="${file#"$dir"/}"
      [ "$rel" = ffgl/FFGLTypes.h ] && continue
      awk -v f="$rel" -v re="$pattern" '
        { line = $0 }
        inblock { if (index(line, "*/")) { line = substr(line, index(line, "*/") + 2); inblock = 0 } else next }
        { while (match(line, /\/\*/)) {
            rest = substr(line, RSTART + 2)
            if (index(rest, "*/")) line = substr(line, 1, RSTART - 1) substr(rest, index(rest, "*/") + 2)
            else { line = substr(line, 1, RSTART - 1); inblock = 1 } } }
        { sub(/\/\/.*/, "", line) }
        line ~ re { print f ":" FNR ": " $0 }' "$file"
    done
}

# The scan finds a leak it is shown (so a silent scan means something).
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
mkdir -p "$probe/fx" "$probe/platform"
printf '// wglGetCurrentContext in a comment is fine\n#include <windows.h>\n/* HMODULE\n   DWORD */ int a;\nvoid* k = wglGetCurrentContext();\nHMODULE m;\nint HANDLEs; // not a word match\n#ifdef _WIN32\n' > "$probe/fx/Leak.cpp"
printf '#include <windows.h>\n' > "$probe/platform/Allowed.cpp"
mkdir -p "$probe/ffgl" && printf '#ifdef _WIN32\n' > "$probe/ffgl/FFGLTypes.h"
expected=$(printf '%s\n' "fx/Leak.cpp:2: #include <windows.h>" \
  "fx/Leak.cpp:5: void* k = wglGetCurrentContext();" "fx/Leak.cpp:6: HMODULE m;" "fx/Leak.cpp:8: #ifdef _WIN32")
if [ "$(scan "$probe")" != "$expected" ]; then
  echo "FAIL: the scan does not report exactly the leaks planted in a probe tree:"
  scan "$probe"
  exit 1
fi

found=$(scan "$root")
if [ -n "$found" ]; then
  echo "FAIL: Windows-specific code outside platform/ (move it behind a platform function):"
  echo "$found"
  exit 1
fi
echo "PlatformIsolation: no Windows-specific code outside platform/"
