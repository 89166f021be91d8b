#!/usr/bin/env bash
# Shows that tests/gallery/check-tiles.py fails a strip whose tiles are too alike and
# passes one whose tiles differ or whose alike pair the page explains: one small docs
# folder per case, its pictures made with ffmpeg.
#   tests/gallery/check-tiles-selftest.sh
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A strip of 32 x 18 tiles over a 6-pixel label band, one colour source per tile.
strip() { # strip <file> <lavfi source per tile...>
  local target=$1 inputs=() labels="" i=0
  shift
  for source in "$@"; do
    inputs+=(-f lavfi -i "$source,pad=32:24:0:0:color=0x202326")
    labels+="[$i:v]"
    i=$((i + 1))
  done
  ffmpeg -v error -y "${inputs[@]}" -filter_complex "${labels}hstack=inputs=$#,format=rgb24" -frames:v 1 "$target"
}
grey="color=c=0x404040:s=32x18"
light="color=c=0x707070:s=32x18"
# 4 % of the tile a little lighter: under the 5 % the check asks for.
speck="color=c=0x404040:s=32x18,drawbox=x=0:y=0:w=4:h=6:color=0x707070:t=fill"
# 10 % of the tile lighter.
patch="color=c=0x404040:s=32x18,drawbox=x=0:y=0:w=8:h=8:color=0x707070:t=fill"
# Under 8/255 everywhere: not a visible difference.
faint="color=c=0x444444:s=32x18"

# name | expected exit | values | tiles | the page's lines about the strip
cases=(
  "distinct|0|0;1|grey light|"
  "identical|1|0;1|grey grey|"
  "under five percent|1|0;1|grey speck|"
  "ten percent|0|0;1|grey patch|"
  "below the level|1|0;1|grey faint|"
  "identical, explained|0|0;1|grey grey|Alike by design: 0 and 1 (the same by design)."
  "explained pair is not another|1|0;1;2|grey grey grey|Alike by design: 0 and 1 (the same by design)."
  "a set explained|0|0;1;2;3|grey grey grey light|Alike by design: any two of 0, 1 and 2 (the same by design)."
  "values with parentheses explained|0|Alpha (key);Person (auto)|grey grey|Alike by design: Alpha (key) and Person (auto) (the same by design)."
  "explained in another section|1|0;1|grey grey|@other"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected values tiles note <<<"$entry"
  docs="$work/${name// /-}"
  mkdir -p "$docs/gallery"
  sources=()
  for t in $tiles; do sources+=("${!t}"); done
  strip "$docs/gallery/param-x.png" "${sources[@]}"
  printf 'param-x.png|32x18|6|%s\n' "$values" >"$docs/gallery/tiles.txt"
  {
    echo "# What each parameter does"
    if [ "$note" = "@other" ]; then
      printf '\n## Other\n\nAlike by design: 0 and 1 (said of another strip).\n\n![Other](gallery/param-y.png)\n'
      note=""
    fi
    printf '\n## X\n\n%s\n\n![X](gallery/param-x.png)\n' "$note"
  } >"$docs/parameters.md"
  output=$(python3 "$here/check-tiles.py" "$docs" 2>&1)
  status=$?
  check "$name: exit $expected (exit $status: $(grep -E '^(ok|FAIL)' <<<"$output" | head -n 1))" test "$status" -eq "$expected"
done

# A picture of another size than tiles.txt gives fails, naming the size it expected.
docs="$work/size"
mkdir -p "$docs/gallery"
strip "$docs/gallery/param-x.png" "$grey" "$light"
printf 'param-x.png|32x18|6|0;1;2\n' >"$docs/gallery/tiles.txt"
printf '# P\n\n## X\n\n![X](gallery/param-x.png)\n' >"$docs/parameters.md"
output=$(python3 "$here/check-tiles.py" "$docs" 2>&1)
status=$?
check "a strip of two tiles listed as three fails (exit $status: $output)" \
  bash -c "[ $status -eq 1 ] && grep -q 'not a 96 x 24 picture of 3 tiles' <<<\"\$1\"" _ "$output"

echo "GalleryTilesCheck: $((checks - failures)) of $checks checks passed"
[ "$failures" -eq 0 ]
