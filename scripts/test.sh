#!/usr/bin/env bash
# Installs and builds everything and runs every test: logic, system (headless) and end to end
# (each end-to-end test starts its own X server).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/build.sh
status=0
bash scripts/ctest.sh "${POM_BUILD_DIR:-build}" || status=$?
# The end-to-end steps that were tried again, summed over the run, failed or not.
cat "${POM_BUILD_DIR:-build}/e2e-retries.txt" 2>/dev/null || true
exit "$status"
