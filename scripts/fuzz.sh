#!/usr/bin/env bash
# Runs the libFuzzer target of the entry point for a given time (not part of the test
# command): bash scripts/fuzz.sh [seconds, default 600] [extra libFuzzer options].
# `bash scripts/fuzz.sh model [seconds] [options]` runs the segmentation model reader's
# target instead: its working corpus is build-fuzz/model-corpus, seeded from
# tests/fuzz/model-corpus and the two real networks; what breaks a check goes to
# tests/fuzz/model-crashes/ (`scripts/fuzz.sh model merge` keeps new coverage).
# New coverage grows a working corpus in build-fuzz/corpus (seeded from
# tests/fuzz/corpus); an input that breaks a check is written to tests/fuzz/crashes/,
# where the test command replays it from then on. Copy inputs worth keeping from the
# working corpus into tests/fuzz/corpus/ by hand (scripts/fuzz.sh merge does it).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVIVOR_FUZZER=ON \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null

if [ "${1:-}" = "model" ]; then
  shift
  cmake --build build-fuzz --target vivor_fuzz_model -j2
  models=$(sed -n 's/^VIVOR_MODEL_DIR:PATH=//p' build-fuzz/CMakeCache.txt)
  mkdir -p build-fuzz/model-corpus build-fuzz/model-seeds tests/fuzz/model-crashes
  cp "$models"/selfie_segmentation.tflite "$models"/selfie_segmentation_landscape.tflite build-fuzz/model-seeds/
  if [ "${1:-}" = "merge" ]; then
    ./build-fuzz/tests/fuzz/vivor_fuzz_model -merge=1 tests/fuzz/model-corpus build-fuzz/model-corpus
    exit 0
  fi
  seconds="${1:-600}"
  shift || true
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  exec ./build-fuzz/tests/fuzz/vivor_fuzz_model build-fuzz/model-corpus tests/fuzz/model-corpus build-fuzz/model-seeds \
    -max_total_time="$seconds" -max_len=262144 -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix=tests/fuzz/model-crashes/ -print_final_stats=1 "$@"
fi

cmake --build build-fuzz --target vivor_fuzz -j2

mkdir -p build-fuzz/corpus tests/fuzz/crashes
if [ "${1:-}" = "merge" ]; then
  # Keeps the smallest set of working-corpus inputs that covers what they cover.
  ./build-fuzz/tests/fuzz/vivor_fuzz -merge=1 tests/fuzz/corpus build-fuzz/corpus
  exit 0
fi
seconds="${1:-600}"
shift || true
# One llvmpipe thread: the machine is shared.
export LP_NUM_THREADS="${LP_NUM_THREADS:-1}"
# Leaks are left to the sanitized test run, whose suppressions cover the GL libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec ./build-fuzz/tests/fuzz/vivor_fuzz build-fuzz/corpus tests/fuzz/corpus \
  -max_total_time="$seconds" -max_len=512 -timeout=60 -report_slow_units=120 -rss_limit_mb=6144 \
  -artifact_prefix=tests/fuzz/crashes/ -print_final_stats=1 "$@"
