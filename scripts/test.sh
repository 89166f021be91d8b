#!/usr/bin/env bash
# Installs what is needed, builds the plugin, its tests, the Windows DLL and the macOS
# bundle, and runs every test; makes the release packages and checks them, and runs the
# gallery script small; then builds the module and its tests again with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs them once more (any report fails the test).
set -euo pipefail
cd "$(dirname "$0")/.."

# Setup's own output goes to a log, shown when it fails, so that the run starts with
# what it runs on.
mkdir -p build-logs
bash scripts/setup.sh > build-logs/setup.log 2>&1 || { cat build-logs/setup.log; exit 1; }
bash scripts/versions.sh
cmake --preset linux-debug
cmake --build --preset linux-debug -j"$(nproc)"
if [ -f scripts/build-windows.sh ]; then
  bash scripts/build-windows.sh build-windows
fi
if [ -f scripts/build-macos.sh ]; then
  bash scripts/build-macos.sh build-macos
fi
ctest --test-dir build-test --output-on-failure -j"$(nproc)"

# The release packages, checked as a user unpacks them (the DLL from the zip under Wine,
# the Linux archive away from the build), and the gallery script at a tiny size into a
# scratch folder, to prove it still works and that its strips still show their
# parameters (every two tiles of a strip differ visibly; no picture is compared with a
# reference).
# (Into build-test/dist, leaving a release in dist/ alone.)
bash scripts/package.sh build-test/dist
bash tests/package/check-packages.sh build-test/dist build-test/package-check
rm -rf build-test/gallery-check
bash scripts/gallery.sh --tiny --out build-test/gallery-check --render build-test/tools/vivor_render
python3 tests/gallery/check-tiles.py build-test/gallery-check/docs

# The sanitized run leaves out what does not run our code in-process: the Windows DLL
# checks and the Wine run, the macOS bundle checks, the layer check, and the render tool
# (not built there); and the picture tests' runs on softpipe and zink, whose code paths
# in the plugin are those of their llvmpipe runs (the drivers' own code is not
# instrumented), so that the slow softpipe runs are paid once.
cmake --preset linux-sanitizers
cmake --build --preset linux-sanitizers -j"$(nproc)"
ctest --preset linux-sanitizers -j"$(nproc)"
