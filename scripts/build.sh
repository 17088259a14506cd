#!/usr/bin/env bash
# Configures and builds into build/ (or $POM_BUILD_DIR). A new folder gets the build type
# $POM_BUILD_TYPE (RelWithDebInfo by default); an existing one keeps its own unless that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${POM_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
type=()
if [ -n "${POM_BUILD_TYPE:-}" ] || [ ! -f "$dir/CMakeCache.txt" ]; then
  type=(-DCMAKE_BUILD_TYPE="${POM_BUILD_TYPE:-RelWithDebInfo}")
fi
cmake -S . -B "$dir" "${type[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
