#!/usr/bin/env bash
# Fetches and unpacks Debian's `glew` source package, once, for the cross-builds that
# compile GLEW themselves (scripts/glew-mingw.sh, scripts/glew-macos.sh):
#   scripts/glew-source.sh <source folder> <apt folder> [name for messages]
# prints the unpacked source folder (<source folder>/glew-*) on standard output;
# messages go to standard error. A source already unpacked there is reused.
#
# The source comes from the archive this machine already installs from: the deb
# entries of the system's apt sources (one-line lists and deb822 .sources files alike)
# are turned into deb-src entries in the private <apt folder>, and `apt-get source`
# runs against that folder alone. The system's apt configuration, lists and lock are
# not touched, and no repository host is named here.
set -euo pipefail

src="${1:?usage: scripts/glew-source.sh <source folder> <apt folder> [name]}"
apt="${2:?usage: scripts/glew-source.sh <source folder> <apt folder> [name]}"
who="${3:-glew-source}"
# apt takes its folders as absolute paths.
mkdir -p "$src" "$apt"
src="$(cd "$src" && pwd)"
apt="$(cd "$apt" && pwd)"
command -v dpkg-source >/dev/null || { echo "$who: dpkg-source missing (package dpkg-dev)" >&2; exit 1; }

src_dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' 2>/dev/null | head -n 1 || true)
if [ -z "$src_dir" ] || [ ! -f "$src_dir/src/glew.c" ]; then
  apt_dir="$apt"
  rm -rf "$apt_dir" "$src"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$src"

  # Where the system keeps its sources, as apt itself resolves them.
  eval "$(apt-config shell system_list Dir::Etc::SourceList/f system_parts Dir::Etc::SourceParts/d)"
  list_files=()
  [ -f "${system_list:-}" ] && list_files+=("$system_list")
  sources_files=()
  if [ -d "${system_parts:-}" ]; then
    for f in "$system_parts"*.list; do [ -f "$f" ] && list_files+=("$f"); done
    for f in "$system_parts"*.sources; do [ -f "$f" ] && sources_files+=("$f"); done
  fi

  # One-line format: every "deb" line becomes a "deb-src" line with the same options.
  : >"$apt_dir/sources.list"
  for f in "${list_files[@]}"; do
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f" >>"$apt_dir/sources.list"
  done
  # deb822 format: every enabled stanza whose Types include "deb" is kept whole (its
  # Signed-By and other fields with it) with "Types: deb-src".
  for f in "${sources_files[@]}"; do
    awk '
      function flush() {
        if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && tolower(enabled) != "no") {
          for (i = 1; i <= n; i++) print (i == typesLine ? "Types: deb-src" : lines[i])
          print ""
        }
        n = 0; types = ""; enabled = ""; typesLine = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { lines[++n] = $0 }
      tolower($1) == "types:" { types = $0; sub(/^[^:]*:/, "", types); typesLine = n }
      tolower($1) == "enabled:" { enabled = $2 }
      END { flush() }' "$f" >>"$apt_dir/sources.list.d/system.sources"
  done
  if ! grep -qs . "$apt_dir/sources.list" "$apt_dir/sources.list.d/system.sources"; then
    echo "$who: no deb entries found in the system's apt sources (${system_list:-?}, ${system_parts:-?})" >&2
    exit 1
  fi

  apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::status=/dev/null"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)"
    -o "Acquire::Languages=none"
  )
  echo "$who: fetching the source index into $apt_dir" >&2
  # An entry without sources (a third-party repository) only warns; the archive's own
  # entries carry glew.
  apt-get "${apt_options[@]}" -qq update >&2 || echo "$who: apt-get update reported errors; trying the source anyway" >&2
  echo "$who: apt-get source glew" >&2
  (cd "$src" && apt-get "${apt_options[@]}" -qq source glew >&2)
  src_dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' | head -n 1)
  if [ -z "$src_dir" ] || [ ! -f "$src_dir/src/glew.c" ]; then
    echo "$who: the glew source package did not unpack into $src" >&2
    exit 1
  fi
fi
echo "$src_dir"
