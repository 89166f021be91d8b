#!/usr/bin/env bash
# Shows that the bundle check's self-test reports a linker that crashes while it links
# its faulty slices as a linker crash, not as a faulty bundle let through:
#   tests/macos/check-bundle-linker-crash.sh <the self-test's arguments...>
# runs tests/macos/check-bundle-selftest.sh with a stand-in linker that kills itself with
# SIGSEGV, as lld 14's Mach-O linker did in its export-trie builder.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nkill -SEGV $$\n' >"$work/crashing-ld64"
chmod +x "$work/crashing-ld64"

output=$(VIVOR_RELINK_LINKER="$work/crashing-ld64" bash "$here/check-bundle-selftest.sh" "$@" 2>&1)
status=$?
crashes=$(grep -c '^FAIL: .*the linker crashed' <<<"$output")
other=$(grep '^FAIL:' <<<"$output" | grep -v 'the linker crashed' | head -n 3)
if [ "$status" -ne 0 ] && [ "$crashes" -gt 0 ] && [ -z "$other" ]; then
  echo "ok:   every relink the linker crashed in is reported as a linker crash ($crashes), exit $status"
  echo "MacBundleLinkerCrash: passed"
  exit 0
fi
echo "FAIL: the self-test with a crashing linker (exit $status, $crashes linker crashes named); other failures:"
echo "${other:-      none}" | sed 's/^/      /'
grep '^FAIL:' <<<"$output" | head -n 5 | cut -c1-240 | sed 's/^/      /'
echo "MacBundleLinkerCrash: failed"
exit 1
