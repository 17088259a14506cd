#!/usr/bin/env bash
# The README's test command on a busy machine, then the sanitizer run as CI makes it: every CPU
# is kept busy by stress-ng (one worker a CPU) for as long as the tests run, as on a laptop doing
# other work. Ends with the first failing status of the two, or 0. Under taskset, the CPUs are
# those it allows, for the load and the tests alike (taskset -c 0-3 bash stress/loaded_ci.sh).
#   bash stress/loaded_ci.sh [--without-sanitizers]
set -euo pipefail
cd "$(dirname "$0")/.."
sanitizers=1
case ${1:-} in
  "") ;;
  --without-sanitizers) sanitizers=0 ;;
  *) echo "usage: bash stress/loaded_ci.sh [--without-sanitizers]" >&2; exit 2 ;;
esac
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
# nproc counts the CPUs this run may use; stress-ng's 0 would count every CPU of the machine.
setpriv --pdeathsig TERM -- stress-ng --cpu "$(nproc)" --quiet &
load=$!
echo "loaded_ci: stress-ng --cpu $(nproc) (pid $load) keeps $(nproc) CPUs busy"
start=$(date +%s)
status=0
bash scripts/test.sh || status=$?
echo "loaded_ci: the test command ended with status $status after $(( $(date +%s) - start )) s under load"
if [ $sanitizers -eq 1 ]; then
  start=$(date +%s)
  sanitized=0
  bash tools/sanitizers/test.sh || sanitized=$?
  echo "loaded_ci: the sanitizer run ended with status $sanitized after $(( $(date +%s) - start )) s under load"
  [ "$status" -ne 0 ] || status=$sanitized
fi
exit "$status"
