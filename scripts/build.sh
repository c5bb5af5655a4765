#!/usr/bin/env bash
# Configures and builds into build/ (or $KF_BUILD_DIR). Extra arguments go to CMake's configure.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KF_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir"
