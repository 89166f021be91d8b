#!/usr/bin/env bash
# Installs what is needed, builds the plugin, its tests and the Windows DLL, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux-debug
cmake --build --preset linux-debug -j"$(nproc)"
if [ -f scripts/build-windows.sh ]; then
  bash scripts/build-windows.sh build-windows
fi
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
