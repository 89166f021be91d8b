#!/usr/bin/env bash
# Checks the release packages in dist/ as a user unpacks them (the test command runs it
# after scripts/package.sh):
#   tests/package/check-packages.sh <dist folder> <scratch folder>
#
# - SHA256SUMS verifies (sha256sum -c);
# - the Windows zip lists exactly what the README says it holds (the block between
#   "<!-- windows-zip -->" and "<!-- /windows-zip -->", <version> replaced), and the
#   Linux archive holds the same texts and looks;
# - VivorERA.dll unpacked from the zip renders under Wine the same frames as VivorERA.so
#   and answers the thumbnail and version calls (tests/windows/run-dll-under-wine.sh, the
#   Windows test of the test command, on the unpacked file);
# - the Linux archive unpacked into a new folder, with the folder it was built in renamed
#   out of reach and a clean environment: vivor_info reads the module beside it,
#   vivor_render renders the built-in clip with a look from the archive; no binary names
#   a path of the source tree;
# - a second run of scripts/package.sh writes byte-identical packages (skipped with
#   VIVOR_SKIP_REPRODUCIBILITY=1).
# Needs the test build (build-test/: vivor_parity, VivorERA.so) and build-windows/
# (vivor_winhost.exe). Prints one "ok:"/"FAIL:" line a check; exit code 1 on any failure.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <dist folder> <scratch folder>" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dist="$(cd "$1" && pwd)" || exit 1
mkdir -p "$2" && work="$(cd "$2" && pwd)" || exit 1
source "$root/tests/support/checks.sh"
finish() {
  echo "PackageChecks: $((checks - failures)) of $checks checks passed"
  [ "$failures" -eq 0 ]
  exit $?
}
started=$(date +%s)
away=""
# The build folder goes back however the script ends.
trap '[ -n "$away" ] && [ -d "$away" ] && mv "$away" "$root/build-package"' EXIT

version=$(sed -n 's/^project(VivorERA VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
windows_zip="$dist/VivorERA-$version-windows-x64.zip"
linux_tar="$dist/vivor-$version-linux-x86_64.tar.gz"
echo "checking the packages of version $version in $dist"

# [SECTION] Checksums
check "sha256sum -c SHA256SUMS" bash -c "cd '$dist' && sha256sum --quiet -c SHA256SUMS"
# The macOS zip where the build made one (its toolchain was present).
macos_zip=()
[ -f "$dist/VivorERA-$version-macos.zip" ] && macos_zip=("$dist/VivorERA-$version-macos.zip")
for package in "$windows_zip" "$linux_tar" "${macos_zip[@]}"; do
  check "SHA256SUMS lists $(basename "$package")" grep -q " $(basename "$package")\$" "$dist/SHA256SUMS"
done

# [SECTION] The zip's listing against the README's
rm -rf "$work/readme" "$work/windows" "$work/linux"
mkdir -p "$work/windows" "$work/linux"
awk '/<!-- \/windows-zip -->/ { on = 0 } on && /^    / { sub(/^    /, ""); print } /<!-- windows-zip -->/ { on = 1 }' \
  "$root/README.md" | sed "s/<version>/$version/g" >"$work/readme-listing.txt"
name=$(head -n 1 "$work/readme-listing.txt")
tail -n +2 "$work/readme-listing.txt" | sed 's/^  //' | LC_ALL=C sort >"$work/readme-files.txt"
unzip -Z1 "$windows_zip" 2>/dev/null | grep -v '/$' | LC_ALL=C sort >"$work/zip-files.txt"
check "the README names the zip $name" test "$name" = "$(basename "$windows_zip")"
if [ -s "$work/readme-files.txt" ] && cmp -s "$work/readme-files.txt" "$work/zip-files.txt"; then
  pass "the zip holds exactly the $(wc -l <"$work/zip-files.txt") files the README lists"
else
  fail "the zip's files differ from the README's list (< README, > zip):"
  diff "$work/readme-files.txt" "$work/zip-files.txt" | sed 's/^/      /'
fi

# [SECTION] The DLL from the zip under Wine
if unzip -q "$windows_zip" -d "$work/windows"; then
  pass "the zip unpacks"
  check "the looks in the zip are the looks of looks/" diff -r -q "$root/looks" "$work/windows/looks"
  check "THIRD-PARTY-NOTICES.txt carries GLEW's and the GCC runtime exception's texts" \
    bash -c "grep -q 'Upstream-Name: glew' '$work/windows/THIRD-PARTY-NOTICES.txt' &&
      grep -q 'GCC RUNTIME LIBRARY EXCEPTION' '$work/windows/THIRD-PARTY-NOTICES.txt'"
  check "the DLL in the zip carries its version resource, $version" \
    bash -c "strings -el '$work/windows/VivorERA.dll' | grep -A1 -x FileVersion | grep -q -x -F '$version'"
  if bash "$root/tests/windows/run-dll-under-wine.sh" "$work/windows/VivorERA.dll" \
    "$root/build-windows/vivor_winhost.exe" "$root/build-test/tests/vivor_parity" \
    "$root/build-test/VivorERA.so" "$work/wine" >"$work/wine.log" 2>&1; then
    pass "the DLL from the zip under Wine: frames as VivorERA.so's, version and thumbnail ($(grep -c '^ok:' "$work/wine.log") host checks)"
  else
    fail "the DLL from the zip under Wine (log: $work/wine.log):"
    grep -E '^(FAIL|WindowsDll)' "$work/wine.log" | sed 's/^/      /'
  fi
else
  fail "the zip unpacks"
fi

# [SECTION] The Linux archive, unpacked elsewhere, the build out of reach
if tar -xzf "$linux_tar" -C "$work/linux"; then
  pass "the Linux archive unpacks"
  folder="$work/linux/vivor-$version-linux-x86_64"
  for file in VivorERA.so vivor_render vivor_live vivor_info INSTALL.txt DEBIAN-PACKAGES.txt \
    THIRD-PARTY-NOTICES.txt; do
    check "the archive holds $file" test -s "$folder/$file"
  done
  check "the looks in the archive are the looks of looks/" diff -r -q "$root/looks" "$folder/looks"
  check "the tools' RUNPATH is \$ORIGIN" bash -c "readelf -d '$folder/vivor_render' | grep -q 'R.*PATH.*\[\$ORIGIN\]'"
  check "no file of the archive names the source tree ($root)" bash -c "! grep -r -q -F '$root' '$folder'"
  if [ -d "$root/build-package" ]; then
    away="$root/build-package.away-$$"
    mv "$root/build-package" "$away"
  fi
  user_env=(env -i PATH=/usr/bin:/bin HOME="$work/linux" LANG=C.UTF-8)
  info=$(cd "$work/linux" && "${user_env[@]}" "$folder/vivor_info" 2>&1)
  check "vivor_info, run from elsewhere, reads the module beside it: version ${version%.*}" \
    grep -q "version ${version%.*}" <<<"$info"
  check "vivor_render --version says $version" \
    bash -c "cd '$work/linux' && env -i PATH=/usr/bin:/bin '$folder/vivor_render' --version | grep -q 'vivor_render $version'"
  rendered=$(cd "$work/linux" && "${user_env[@]}" "$folder/vivor_render" --quiet --size 96x54 --frames 8 \
    --look "$folder/looks/shatter.json" -o "$work/linux/out/f_%04d.png" --sheet "$work/linux/out/sheet.png" 2>&1)
  status=$?
  frames=$(ls "$work/linux/out"/f_*.png 2>/dev/null | wc -l)
  check "vivor_render from the archive renders the built-in clip with a look: 8 frames and a sheet (exit $status, $frames frames) $rendered" \
    test "$status" -eq 0 -a "$frames" -eq 8 -a -s "$work/linux/out/sheet.png"
  if [ -n "$away" ]; then mv "$away" "$root/build-package" && away=""; fi
else
  fail "the Linux archive unpacks"
fi

# [SECTION] The embedded segmentation networks: origin and licence in every package's notices
for package in "$windows_zip" "$linux_tar" "${macos_zip[@]}"; do
  rm -f "$work/notices.txt"
  case "$package" in
    *.zip) unzip -p "$package" THIRD-PARTY-NOTICES.txt >"$work/notices.txt" 2>/dev/null ;;
    *) tar -xzOf "$package" "vivor-$version-linux-x86_64/THIRD-PARTY-NOTICES.txt" >"$work/notices.txt" 2>/dev/null ;;
  esac
  check "$(basename "$package")'s notices name the segmentation networks' npm package, followed by the Apache License 2.0" \
    bash -c 'sed -n "/^MediaPipe selfie segmentation networks/,\$p" "$1" >"$2" &&
      grep -q "@mediapipe/selfie_segmentation, version 0.1.1675465747" "$2" &&
      grep -q "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION" "$2"' _ "$work/notices.txt" "$work/model-notice.txt"
done

# [SECTION] Reproducible: a second run writes the same bytes
if [ "${VIVOR_SKIP_REPRODUCIBILITY:-0}" != 1 ]; then
  if bash "$root/scripts/package.sh" "$work/dist-again" >"$work/package-again.log" 2>&1; then
    for package in "$windows_zip" "$linux_tar" "${macos_zip[@]}" "$dist/SHA256SUMS"; do
      check "a second run writes the same $(basename "$package")" cmp -s "$package" "$work/dist-again/$(basename "$package")"
    done
  else
    fail "a second run of scripts/package.sh (log: $work/package-again.log)"
  fi
fi

echo "($(($(date +%s) - started)) s)"
finish
