#!/usr/bin/env bash
# Runs every test of a build folder, as many at a time as there are CPUs, with the tests'
# temporary folders in a folder of the run's own: one a test left behind, passing or failing,
# fails the run and is named. Ends with ctest's status, or 1 for a folder left.
#   ctest.sh BUILD_DIR
set -euo pipefail
dir=$1
jobs=$(nproc 2>/dev/null || echo 2)
run=$(mktemp -d "${TMPDIR:-/tmp}/pom-run-XXXXXX")
# Open to every user as the system's temporary folder is: tests run programs as other users (a
# save as an ordinary user, sway, which refuses to run as root) in folders made here.
chmod 1777 "$run"
status=0
TMPDIR=$run ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=$?
# A test's folders go with the test, or with a watcher just after its process has ended.
left=""
for _ in $(seq 100); do
  left=$(find "$run" -mindepth 1 -maxdepth 1 -name 'pom-*')
  [ -z "$left" ] && break
  sleep 0.1
done
if [ -n "$left" ]; then
  echo "Temporary folders left by the tests:" >&2
  echo "$left" >&2
  [ "$status" -ne 0 ] || status=1
fi
rm -rf "$run"
exit "$status"
