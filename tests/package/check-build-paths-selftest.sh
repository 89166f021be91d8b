#!/usr/bin/env bash
# Shows that tests/package/check-build-paths.sh finds a build path wherever a package
# could carry one and passes a package without: one small folder per case.
#   tests/package/check-build-paths-selftest.sh
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir="/home/builder/src/vivor-era"
build_dir="/srv/ci/build-package"
home_dir="/home/builder"

# A binary with a path among other bytes, as a linker leaves a debug-map entry or
# __FILE__ in a string table.
binary() { # binary <file> <path>
  { head -c 300 /dev/zero; printf '\x7fELF\x02\x01%s/fx/Effect.cpp\0' "$1"; printf '\x01\x02\x90\xff%.0s' $(seq 50); } >"$2"
}

# name | expected exit | what the folder holds
cases=(
  "clean|0|texts and a binary naming no build path"
  "source-in-binary|1|a module with the source folder in its bytes"
  "build-in-nested-binary|1|a bundle's executable, three folders down, with the build folder in it"
  "home-in-text|1|a text naming a file under the home folder"
  "relative-only|0|paths written relative to the source folder, as the prefix maps leave them"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected what <<<"$entry"
  folder="$work/$name"
  mkdir -p "$folder/looks"
  printf 'Vivor ERA\r\nLicences: THIRD-PARTY-NOTICES.txt\r\n' >"$folder/INSTALL.txt"
  printf '{ "Hue": 0.5 }\n' >"$folder/looks/calm.json"
  case "$name" in
    clean) binary "/usr/lib/x86_64-linux-gnu" "$folder/VivorERA.so" ;;
    source-in-binary) binary "$source_dir" "$folder/VivorERA.so" ;;
    build-in-nested-binary)
      mkdir -p "$folder/VivorERA.bundle/Contents/MacOS"
      binary "$build_dir/arm64" "$folder/VivorERA.bundle/Contents/MacOS/VivorERA" ;;
    home-in-text) printf 'see %s/notes/todo.txt\n' "$home_dir" >>"$folder/INSTALL.txt" ;;
    relative-only) binary "./fx" "$folder/VivorERA.so"; printf 'build/generated/ThumbnailPixels.cpp\n' >>"$folder/INSTALL.txt" ;;
  esac
  output=$(bash "$here/check-build-paths.sh" "$folder" "$source_dir" "$build_dir" "$home_dir/" 2>&1)
  status=$?
  check "$what: exit $expected (exit $status${output:+: $(tr '\n' ';' <<<"$output")})" test "$status" -eq "$expected"
done

# The report names the file and the path.
output=$(bash "$here/check-build-paths.sh" "$work/build-in-nested-binary" "$build_dir" 2>&1)
check "the report names the file and the path ($output)" \
  grep -q -x -F "VivorERA.bundle/Contents/MacOS/VivorERA: names $build_dir (1 times)" <<<"$output"
# A path so short it would match anything is refused, not searched.
bash "$here/check-build-paths.sh" "$work/clean" / >/dev/null 2>&1
status=$?
check "a path of one character is refused (exit 2, got $status)" test "$status" -eq 2

echo "PackageBuildPaths: $((checks - failures)) of $checks checks passed"
[ "$failures" -eq 0 ]
