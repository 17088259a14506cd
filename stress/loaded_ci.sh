#!/usr/bin/env bash
# The README's test command on a busy machine: every CPU is kept busy by stress-ng (one worker a
# CPU) for as long as the tests run, as on a laptop doing other work. Ends with the tests' status.
#   bash stress/loaded_ci.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

load=""
stop_load() {
  if [ -n "$load" ]; then
    kill "$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
    load=""
  fi
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Through setpriv, which keeps the pid: the load ends with this script even if it is killed.
setpriv --pdeathsig TERM -- stress-ng --cpu 0 --quiet &
load=$!
echo "loaded_ci: stress-ng --cpu 0 (pid $load) keeps $(nproc) CPUs busy"
start=$(date +%s)
status=0
bash scripts/test.sh || status=$?
echo "loaded_ci: the test command ended with status $status after $(( $(date +%s) - start )) s under load"
exit "$status"
