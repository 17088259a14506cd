#!/bin/sh
# Sums the retried steps the end-to-end tests left in DIR (a line a test and step: test, step,
# times taken, first attempts missed, attempts after the first, failures) and writes the summary
# to OUT and stdout.
#   sh retry_summary.sh DIR OUT
dir=$1
out=$2
cat "$dir"/*.tsv 2>/dev/null | awk -F '\t' '
  { taken[$2] += $3; missed[$2] += $4; more[$2] += $5; failed[$2] += $6; all += $3; misses += $4
    if ($4 > 0) tests[$1] += $4 }
  END {
    printf "end-to-end steps tried again: %d taken, %d missed at the first attempt\n", all, misses
    for (s in taken) {
      printf "  %5d taken %4d missed first %4d more attempts %3d failed  %s\n", taken[s], missed[s], more[s],
             failed[s], s | "sort -k9"
    }
    close("sort -k9")
    for (t in tests) printf "  first misses in %s: %d\n", t, tests[t] | "sort"
    close("sort")
  }' | tee "$out"
