#!/usr/bin/env bash
# Configures and builds into build/ (or $POM_BUILD_DIR). A new folder gets the build type
# $POM_BUILD_TYPE (RelWithDebInfo by default); an existing one keeps its own unless that is set.
#   build.sh [--program] [cmake options...]
# --program builds the program alone and leaves the tests, benchmarks and stress programs out of
# the configuration, so their libraries need not be installed; without it everything is built
# (also in a folder that an earlier --program configured).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${POM_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
# Runs on one folder at once (the kill loop and the soak that .ci/run starts side by side) take
# turns: CMake's configure step writes its files through temporary ones of the same name.
mkdir -p "$dir"
exec 9>"$dir/.build.lock"
flock 9
parts=(-DPOM_BUILD_TESTS=ON -DPOM_BUILD_BENCH=ON)
target=()
if [ "${1:-}" = --program ]; then
  shift
  parts=(-DPOM_BUILD_TESTS=OFF -DPOM_BUILD_BENCH=OFF)
  target=(--target pom)
fi
type=()
if [ -n "${POM_BUILD_TYPE:-}" ] || [ ! -f "$dir/CMakeCache.txt" ]; then
  type=(-DCMAKE_BUILD_TYPE="${POM_BUILD_TYPE:-RelWithDebInfo}")
fi
cmake -S . -B "$dir" "${type[@]}" "${parts[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs" "${target[@]}"
