#!/usr/bin/env bash
# Configures and builds into build/ (or $POM_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${POM_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${POM_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
