#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# (or $POM_SANITIZE_BUILD_DIR) and runs every test there. The program the end-to-end tests start
# is instrumented too, so its leaks at exit count. Every report goes to a log file of its own;
# any report fails the run, also one from a process whose exit status nobody looks at.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=${POM_SANITIZE_BUILD_DIR:-build-sanitize}

bash scripts/deps.sh test
POM_BUILD_DIR="$dir" POM_BUILD_TYPE=Debug bash scripts/build.sh -DPOM_SANITIZE=ON

logs="$root/$dir/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"

status=0
bash scripts/ctest.sh "$dir" || status=$?
reports=("$logs"/*)
if [ -e "${reports[0]}" ]; then
  for r in "${reports[@]}"; do
    echo "=== $r"
    cat "$r"
  done
  echo "Sanitizer reports: ${#reports[@]}" >&2
  status=1
fi
exit "$status"
