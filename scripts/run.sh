#!/usr/bin/env bash
# Builds the program alone and runs it on this desktop, in the directory this script was called
# from, so that its po.x is kept there. On a machine without a display it runs the toy on a
# virtual X server for a few seconds instead and saves what it showed in the build folder.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build.sh --program
program=$(realpath "${POM_BUILD_DIR:-build}/app/pom")
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # The toy itself says that it needs an X display, and ends.
  (cd "$here" && "$program") || true
  exec bash scripts/preview.sh "$program"
fi
cd "$here"
exec "$program"
