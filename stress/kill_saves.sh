#!/usr/bin/env bash
# The kill loop: builds the program, then kills it (SIGKILL) at random moments around the save
# of a confirmed settings dialog, again and again, and checks after every kill that po.x holds
# the old or the new settings whole. Each kill runs the program once on a private X server.
#   bash stress/kill_saves.sh [kills] [seed] [in-place]   # 200 kills by default
# With in-place, po.x has a second hard link, so that every save rewrites it where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/build.sh >/dev/null
exec ./"${POM_BUILD_DIR:-build}"/stress/pom_kill_saves "$@"
