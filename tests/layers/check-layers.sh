#!/usr/bin/env bash
# Checks that includes only point down the layers:
#   platform <- ffgl <- fx <- effects <- host  <- headless <- tools, bench, tests
# A file may include a project header by path ("fx/FXBase.h") only from its own layer or
# a lower one; headless/ and tools/common/ headers, included by bare name, count as their
# folder's layer. Comments are not looked at.
#   tests/layers/check-layers.sh <source root>
# Exits 1 when an include points up.
set -uo pipefail

root="${1:-}"
[ -d "$root" ] || { echo "FAIL: source root '$root' not found"; exit 1; }

# scan <folder>: prints file:line: include for every include that names a higher layer.
scan() {
  local dir="$1"
  local bare
  bare=$( { ls "$dir/headless" 2>/dev/null; ls "$dir/tools/common" 2>/dev/null; } | grep -E '\.h$' | tr '\n' ' ')
  find "$dir" \( -path "$dir/build*" -o -path "$dir/.git" \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -type f -print |
    while IFS= read -r file; do
      rel="${file#"$dir"/}"
      awk -v f="$rel" -v bare="$bare" '
        function rank(folder) {
          if (folder == "platform") return 0; if (folder == "ffgl") return 1; if (folder == "fx") return 2
          if (folder == "effects") return 3; if (folder == "host") return 4; if (folder == "headless") return 5
          if (folder == "tools" || folder == "bench" || folder == "tests") return 6
          return -1
        }
        BEGIN { split(f, parts, "/"); own = rank(parts[1]); n = split(bare, names, " ") }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
          path = $0; sub(/^[^"]*"/, "", path); sub(/".*/, "", path)
          folder = path; target = -1
          if (index(path, "/")) { sub(/\/.*/, "", folder); target = rank(folder) }
          else for (i = 1; i <= n; ++i) if (names[i] == path) target = (parts[1] == "headless" ? 5 : 6)
          if (own >= 0 && target > own) print f ":" FNR ": " $0
        }' "$file"
    done | sort
}

# The scan finds what it is shown (so a silent scan means something).
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
mkdir -p "$probe/ffgl" "$probe/fx/pipeline" "$probe/host" "$probe/headless" "$probe/tests"
printf '#include "fx/ProgramCache.h"\n#include "platform/Platform.h"\n// #include "host/TimeRule.h"\n' > "$probe/ffgl/Shader.cpp"
printf '#include "fx/FXBase.h"\n#include "effects/ZURI_HUD.h"\n#include "TestHost.h"\n' > "$probe/fx/pipeline/Pass.cpp"
printf '#include "effects/ZURI_HUD.h"\n#include "ffgl/EntryPoint.h"\n' > "$probe/host/Registration.cpp"
printf '// a headless header\n' > "$probe/headless/TestHost.h"
printf '#include "TestHost.h"\n#include "fx/FXBase.h"\n' > "$probe/tests/Some_test.cpp"
expected=$(printf '%s\n' 'ffgl/Shader.cpp:1: #include "fx/ProgramCache.h"' \
  'fx/pipeline/Pass.cpp:2: #include "effects/ZURI_HUD.h"' 'fx/pipeline/Pass.cpp:3: #include "TestHost.h"')
if [ "$(scan "$probe")" != "$expected" ]; then
  echo "FAIL: the scan does not report exactly the upward includes planted in a probe tree:"
  scan "$probe"
  exit 1
fi

found=$(scan "$root")
if [ -n "$found" ]; then
  echo "FAIL: includes that point up the layers (platform <- ffgl <- fx <- effects <- host <- headless <- tools, bench, tests):"
  echo "$found"
  exit 1
fi
echo "LayerIncludes: every include points down"
