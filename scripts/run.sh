#!/usr/bin/env bash
# Builds the toy and runs it on this desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build.sh
exec ./"${POM_BUILD_DIR:-build}"/app/pom
