#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $POM_FUZZ_BUILD_DIR) and runs each
# for a fixed number of executions from its seed corpus in fuzz/corpus/. Not part of the tests.
#   bash fuzz/run.sh            # the default executions per target
#   POM_FUZZ_RUNS=5000000 bash fuzz/run.sh
# New corpus units stay in the build directory; a finding is written there as crash-* and
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${POM_FUZZ_BUILD_DIR:-build-fuzz}

# clang and its sanitizer and fuzzer run-time, from Debian.
bash scripts/deps.sh fuzz

CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOM_FUZZ=ON -DPOM_BUILD_GUI=OFF \
  -DPOM_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target settings_text_fuzz wav_name_fuzz

declare -A runs=([settings_text_fuzz]=${POM_FUZZ_RUNS:-2000000} [wav_name_fuzz]=${POM_FUZZ_RUNS:-300000})
findings="$root/$dir/fuzz-findings"
rm -rf "$findings"
status=0
for target in settings_text_fuzz wav_name_fuzz; do
  seeds="$root/fuzz/corpus/${target%_fuzz}"
  work="$root/$dir/fuzz-corpus/$target"
  mkdir -p "$work" "$findings"
  log="$root/$dir/$target.log"
  rc=0
  "$root/$dir/fuzz/$target" -runs="${runs[$target]}" -max_len=1024 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$work" "$seeds" >"$log" 2>&1 || rc=$?
  done_line=$(grep -E '^Done [0-9]+ runs' "$log" || true)
  crashes=$(find "$findings" -name "$target-*" | wc -l)
  echo "$target: ${done_line:-stopped early (see $log)}; corpus $(find "$work" -type f | wc -l) units;" \
    "findings $crashes"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" || true
    status=1
  fi
done
exit "$status"
