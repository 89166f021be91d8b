#!/usr/bin/env bash
# Fails when a file under a folder (a package as unpacked) names a path of the machine
# that built it:
#   tests/package/check-build-paths.sh <folder> <path...>
# Every file is searched as bytes (binaries too) for each path; a path is found wherever
# its bytes appear. Prints one line per file and path found; exit 1 on any, 2 on bad use.
set -uo pipefail

if [ $# -lt 2 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <folder> <path...>" >&2
  exit 2
fi
folder="$1"
shift
found=0
for path in "$@"; do
  # A path too short to be told from other text ("/", "/a") would match anything.
  if [ "${#path}" -lt 4 ]; then
    echo "check-build-paths: '$path' is too short to search for" >&2
    exit 2
  fi
  while IFS= read -r -d '' file; do
    count=$(grep -a -o -F -- "$path" "$file" | wc -l)
    echo "${file#"$folder"/}: names $path ($count times)"
    found=1
  done < <(grep -r -l -Z -a -F -- "$path" "$folder")
done
exit "$found"
