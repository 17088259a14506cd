#!/usr/bin/env bash
# The soak: builds the program, then runs it on a private X server with a window manager and a
# notification area, used all along by a restless scripted user, and samples its resident
# memory, open files and threads. Prints the samples and fails when the program ends, a step
# does not come about, memory or files grow once settled, or warnings pile up.
#   bash stress/soak.sh [minutes] [seed]         # 30 minutes by default
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/build.sh >/dev/null
exec ./"${POM_BUILD_DIR:-build}"/stress/pom_soak "$@"
