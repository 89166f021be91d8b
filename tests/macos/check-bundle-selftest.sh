#!/usr/bin/env bash
# Shows that tests/macos/check-bundle.py rejects faulty bundles: copies of the built
# bundle with one fault each must each fail with the matching message.
#   tests/macos/check-bundle-selftest.sh <VivorERA.bundle> <version> <libSystem .tbd> <GL/glcorearb.h> <macOS build folder>
# Faults made from the bundle's files: a thin executable (no x86_64 slice), an Info.plist
# that is not a plist, another package type, another version, and a missing bundle.
# Faults made by linking the arm64 slice again (the build's own ld64.lld command line,
# read from its Ninja build, with one change) and putting it into a copy of the bundle:
# `-undefined dynamic_lookup` without the OpenGL stub, a libc++ dylib or a /usr/local
# dylib added, an extra exported function, no code signature, minimum macOS 12, local
# symbols and the debug map kept (no -x -S), another current version, and a direct call
# of a GL 4.5 function (which the real OpenGL stub refuses at link time).
# A link that crashes the linker (a signal, or LLVM's crash report) is reported as a
# linker crash, not as a bundle the check let through. VIVOR_RELINK_LINKER, when set,
# replaces the build's linker in these links (to show that report).
set -uo pipefail

bundle="${1:-}"
version="${2:-}"
libsystem="${3:-}"
glcorearb="${4:-}"
macbuild="${5:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
check="$here/check-bundle.py"

if [ ! -d "$bundle" ] || [ ! -f "$macbuild/arm64/cmake/build.ninja" ]; then
  echo "FAIL: the macOS bundle '$bundle' or its Ninja build in '$macbuild/arm64/cmake' does not exist;"
  echo "      build them with scripts/build-macos.sh"
  exit 1
fi
tool() { command -v "$1" 2>/dev/null || ls -d /usr/lib/llvm-*/bin/"$1" 2>/dev/null | sort -V | tail -n 1; }
lipo="$(tool llvm-lipo)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect_failure <name> <expected FAIL text> <bundle>
expect_failure() {
  local out rc
  out=$(python3 "$check" "$3" "$version" "$libsystem" "$glcorearb" 2>&1)
  rc=$?
  if [ "$rc" -ne 0 ] && grep -qF -- "FAIL: $2" <<<"$out"; then
    echo "ok:   $1 is rejected"
  else
    echo "FAIL: $1 is not rejected as expected (exit $rc, wanted 'FAIL: $2'); output:"
    sed 's/^/      /' <<<"$out"
    failures=$((failures + 1))
  fi
}
# copy_bundle <name>: a fresh copy of the built bundle; prints its path.
copy_bundle() { rm -rf "$work/$1.bundle"; cp -R "$bundle" "$work/$1.bundle"; echo "$work/$1.bundle"; }

# The unchanged bundle passes: the faults below are what the check rejects.
if ! python3 "$check" "$bundle" "$version" "$libsystem" "$glcorearb" >"$work/clean.txt" 2>&1; then
  echo "FAIL: the built bundle itself does not pass the check:"
  sed 's/^/      /' "$work/clean.txt"
  exit 1
fi

# [SECTION] Faults in the bundle's files.
b=$(copy_bundle thin)
"$lipo" -thin arm64 "$bundle/Contents/MacOS/VivorERA" -output "$b/Contents/MacOS/VivorERA"
expect_failure "a bundle without the x86_64 slice" "universal: exactly an arm64 and an x86_64 slice" "$b"

b=$(copy_bundle noplist)
echo "VivorERA 1.0" >"$b/Contents/Info.plist"
expect_failure "a bundle whose Info.plist is not a plist" "Info.plist is readable by plistlib" "$b"

b=$(copy_bundle appl)
sed -i 's|<string>BNDL</string>|<string>APPL</string>|' "$b/Contents/Info.plist"
expect_failure "a bundle of package type APPL" "Info.plist: CFBundlePackageType is BNDL" "$b"

b=$(copy_bundle version)
sed -i "s|<string>$version</string>|<string>0.9</string>|g" "$b/Contents/Info.plist"
expect_failure "a bundle with another version" "Info.plist: CFBundleShortVersionString is the project's version" "$b"

expect_failure "a missing bundle" "the macOS bundle" "$work/missing.bundle"

# [SECTION] Faults in the arm64 slice, linked again.
link=$(cd "$macbuild/arm64/cmake" && ninja -t commands VivorERA | tail -n 1)
link="${link#: && }"
link="${link% && :}"
if ! grep -q -- "-o VivorERA " <<<"$link"; then
  echo "FAIL: the module's link command was not found in $macbuild/arm64/cmake (got: $link)"
  exit 1
fi
gl_stub=$(grep -o '[^ ]*/OpenGL\.tbd' <<<"$link")
if [ -n "${VIVOR_RELINK_LINKER:-}" ]; then
  link="$VIVOR_RELINK_LINKER ${link#* }"
fi

# relink <name> <sed expression on the command> [extra arguments...]: links the slice
# into $work/<name>.dylib; returns the linker's status.
relink() {
  local name="$1" edit="$2"
  shift 2
  local command
  command=$(sed -e "s|-o VivorERA |-o $work/$name.dylib |" -e "$edit" <<<"$link")
  (cd "$macbuild/arm64/cmake" && eval "$command" '"$@"') >"$work/$name.log" 2>&1
}
# faulty_slice <name> <expected FAIL text> <description> <sed expression> [extra link arguments...]
faulty_slice() {
  local name="$1" expected="$2" what="$3" edit="$4"
  shift 4
  relink "$name" "$edit" "$@"
  local status=$?
  if [ "$status" -ne 0 ]; then
    if linker_crashed "$status" "$work/$name.log"; then
      echo "FAIL: $what: the linker crashed (exit $status) while linking the faulty slice: a fault of the linker ($(cut -d' ' -f1 <<<"$link")), not of the bundle or its check:"
    else
      echo "FAIL: $what: the link failed (exit $status):"
    fi
    cut -c1-240 "$work/$name.log" | head -n 30 | sed 's/^/      /'
    failures=$((failures + 1))
    return
  fi
  local b
  b=$(copy_bundle "$name")
  "$lipo" "$bundle/Contents/MacOS/VivorERA" -replace arm64 "$work/$name.dylib" -output "$b/Contents/MacOS/VivorERA"
  expect_failure "$what" "$expected" "$b"
}

# linker_crashed <status> <log>: a signal (status above 128) or LLVM's crash report.
linker_crashed() {
  [ "$1" -gt 128 ] || grep -q -E 'PLEASE submit a bug report|Stack dump:|Segmentation fault|Aborted' "$2"
}
# Stubs of dylibs a user's Mac does not have.
stub() { # stub <file> <install name> <symbol>
  printf -- "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: '%s'\nexports:\n  - targets: [ arm64-macos ]\n    symbols: [ %s ]\n...\n" "$2" "$3" >"$1"
}
stub "$work/libcxx.tbd" /usr/lib/libc++.1.dylib __ZNSt3__14cout
stub "$work/local.tbd" /usr/local/lib/libvivorextra.dylib _vivorExtraLibrary

# Small objects compiled for arm64 with the build's compiler.
cxx="$macbuild/bin/zig-c++"
cat >"$work/extra.cpp" <<'EOF'
extern "C" __attribute__((visibility("default"))) int vivorExtraExport() { return 1; }
EOF
cat >"$work/gl45.cpp" <<'EOF'
extern "C" void glCreateTextures(unsigned target, int count, unsigned* names);
extern "C" __attribute__((visibility("default"))) void vivorCreateTexture(unsigned* name) { glCreateTextures(0x0DE1, 1, name); }
EOF
for source in extra gl45; do
  if ! "$cxx" --target=aarch64-macos.11.0 -O2 -c "$work/$source.cpp" -o "$work/$source.o" >"$work/$source.cc.log" 2>&1; then
    echo "FAIL: $source.cpp does not compile:"; sed 's/^/      /' "$work/$source.cc.log"; exit 1
  fi
done
printf '_plugMain\n_SetLogCallback\n_vivorExtraExport\n' >"$work/exports-extra.txt"
printf '_plugMain\n_SetLogCallback\n_vivorCreateTexture\n' >"$work/exports-gl45.txt"
mkdir -p "$work/gl45"
python3 "$here/../../scripts/macos/gl-core.py" tbd "$glcorearb" "$work/gl45" CGLGetCurrentContext glCreateTextures >/dev/null

faulty_slice dynamic_lookup "arm64: every import bound by name to its library" \
  "a slice linked with -undefined dynamic_lookup and no OpenGL stub" "s| $gl_stub||" -undefined dynamic_lookup
faulty_slice libcxx "arm64: loads libSystem.B.dylib and OpenGL.framework only" \
  "a slice loading libc++.1.dylib" "" -needed_library "$work/libcxx.tbd"
faulty_slice local "arm64: loads libSystem.B.dylib and OpenGL.framework only" \
  "a slice loading a dylib under /usr/local" "" -needed_library "$work/local.tbd"
faulty_slice extra_export "arm64: exports exactly _SetLogCallback and _plugMain" \
  "a slice with a third export" "s|-exported_symbols_list [^ ]*|-exported_symbols_list $work/exports-extra.txt|" "$work/extra.o"
faulty_slice unsigned "arm64: code-signed (LC_CODE_SIGNATURE)" \
  "an unsigned arm64 slice" "" -no_adhoc_codesign
faulty_slice macos12 "arm64: minimum macOS 11.0" \
  "a slice for macOS 12 and newer" "s|-platform_version macos 11.0 11.0|-platform_version macos 12.0 12.0|"
faulty_slice symbols "arm64: no local symbols and no debug map" \
  "a slice linked without -x -S (local symbols and the debug map kept)" "s| -x -S | |"
faulty_slice current_version "arm64: current version (LC_ID_DYLIB) is the project's version" \
  "a slice of current version 0.9" "s|-current_version [^ ]*|-current_version 0.9|"
faulty_slice gl45 "arm64: every undefined symbol is in libSystem's stub or GL 1.0-4.1 core" \
  "a slice calling glCreateTextures (GL 4.5) directly" \
  "s|-exported_symbols_list [^ ]*|-exported_symbols_list $work/exports-gl45.txt|; s|$gl_stub|$work/gl45/OpenGL.tbd|" "$work/gl45.o"

# With the build's own OpenGL stub, the GL 4.5 call does not link at all.
relink gl45_real "s|-exported_symbols_list [^ ]*|-exported_symbols_list $work/exports-gl45.txt|" "$work/gl45.o"
status=$?
if [ "$status" -eq 0 ]; then
  echo "FAIL: a direct call of glCreateTextures (GL 4.5) links against the OpenGL stub"
  failures=$((failures + 1))
elif linker_crashed "$status" "$work/gl45_real.log"; then
  echo "FAIL: the linker crashed (exit $status) linking a GL 4.5 call: a fault of the linker, not of the stub:"
  cut -c1-240 "$work/gl45_real.log" | head -n 30 | sed 's/^/      /'
  failures=$((failures + 1))
elif grep -q "undefined symbol: _glCreateTextures" "$work/gl45_real.log"; then
  echo "ok:   a direct call of glCreateTextures (GL 4.5) is a link error with the OpenGL stub"
else
  echo "FAIL: the link of a GL 4.5 call failed for another reason:"
  sed 's/^/      /' "$work/gl45_real.log"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "MacBundleCheck: $failures faulty bundles not rejected (or not made: see above)"
  exit 1
fi
echo "MacBundleCheck: every faulty bundle rejected"
