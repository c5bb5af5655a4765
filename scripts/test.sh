#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest. With KF_SANITIZERS=1 (CI
# sets it) the suite also runs once under AddressSanitizer and once under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

KF_BUILD_DIR=build bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${KF_SANITIZERS:-0}" = 1 ]; then
  for kind in address thread; do
    KF_BUILD_DIR=build-$kind bash scripts/build.sh -DKF_SANITIZE=$kind -DKF_BUILD_UI=OFF \
      -DKF_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ASAN_OPTIONS="detect_leaks=1" \
      ctest --test-dir build-$kind --output-on-failure -j "$jobs"
  done
fi
