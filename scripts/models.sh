#!/usr/bin/env bash
# Installs the person-segmentation networks the module embeds: MediaPipe's selfie
# segmentation (npm package @mediapipe/selfie_segmentation, pinned with its integrity
# hash in scripts/models/package-lock.json) into scripts/models/node_modules, where the
# CMake configure looks for them, and checks the two .tflite files against
# scripts/models/SHA256SUMS. Reinstalls only when the lockfile changes or a file is
# missing or altered. Run by scripts/setup.sh; needs Node.js with npm.
set -euo pipefail

models="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/models"
package="$models/node_modules/@mediapipe/selfie_segmentation"

check() { (cd "$package" && sha256sum --check --quiet --strict "$models/SHA256SUMS") }

if [ -f "$models/node_modules/.vivor-lock.json" ] &&
  cmp -s "$models/package-lock.json" "$models/node_modules/.vivor-lock.json" && check >/dev/null 2>&1; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "models: npm is missing; install Node.js 20 with its npm (not Debian's npm package)" >&2
  exit 1
fi
echo "models: installing @mediapipe/selfie_segmentation with npm ci into $models/node_modules"
rm -rf "$models/node_modules"
(cd "$models" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
if ! check; then
  echo "models: the .tflite files differ from scripts/models/SHA256SUMS" >&2
  exit 1
fi
cp "$models/package-lock.json" "$models/node_modules/.vivor-lock.json"
