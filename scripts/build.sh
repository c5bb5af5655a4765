#!/usr/bin/env bash
# Configures and builds into build/ (or $KF_BUILD_DIR), through the compiler cache when ccache is
# installed. Extra arguments go to CMake's configure; after "--targets" come the only targets to
# build (all by default).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KF_BUILD_DIR:-build}
configure=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --targets ]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done
cmake -S . -B "$dir" -G Ninja "${configure[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" --target "${targets[@]}"
else
  cmake --build "$dir"
fi
