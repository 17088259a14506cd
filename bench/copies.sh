#!/usr/bin/env bash
# The X server's cost per copy when several copies sway on one server: for 1, 2, 4, 8 and 16
# copies (POM_BENCH_COPIES), each count on a fresh private Xvfb with no window manager and the
# pointer parked, the server's CPU and the programs' CPU a second per copy (median of
# POM_BENCH_WINDOWS windows of POM_BENCH_SECONDS s), for the program and for two floors that link
# libxcb alone and do a swaying tick's requests with the creature's shape at the same place:
# `shaped_floor still` raises itself every tick as the creature does without a window manager,
# `shaped_floor under` restacks itself to the bottom instead. Then, with perf, where the server's
# time goes with the largest count of the program's copies. POM_BENCH_PROGRAM measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=${POM_BENCH_WINDOWS:-3}
seconds=${POM_BENCH_SECONDS:-4}
counts=${POM_BENCH_COPIES:-"1 2 4 8 16"}

bash scripts/deps.sh bench
build=build-bench
targets=shaped_floor
[ -z "${POM_BENCH_PROGRAM:-}" ] && targets="pom $targets"
echo "Building the Release copy in $build/ ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target $targets >/dev/null
pom=${POM_BENCH_PROGRAM:-$PWD/$build/app/pom}
[ -x "$pom" ] || { echo "no program at $pom" >&2; exit 1; }
shaped=$PWD/$build/bench/shaped_floor

work=$(mktemp -d)
pids=()
. bench/processes.sh
end_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do end_process "${pids[$i]}"; done
  pids=()
}
cleanup() {
  set +e
  end_all
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

server=""
copies=()
# session KIND N: a fresh server with N copies of the kind swaying on it.
session() {
  local kind=$1 n=$2 i
  rm -rf "$work/s" && mkdir -p "$work/s/runtime" && chmod 700 "$work/s/runtime"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/s/display" 2>"$work/s/xvfb.log" &
  server=$!
  pids+=("$server")
  wait_for 10 grep -q . "$work/s/display"
  export DISPLAY=:$(head -1 "$work/s/display") XDG_RUNTIME_DIR=$work/s/runtime SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM POM_SCALE QT_SCALE_FACTOR DBUS_SESSION_BUS_ADDRESS
  xdotool mousemove 10 10
  copies=()
  for i in $(seq "$n"); do
    mkdir -p "$work/s/$i"
    case $kind in
      pom) (cd "$work/s/$i" && exec "$pom") >/dev/null 2>&1 & ;;
      *) "$shaped" "${kind#floor-}" >/dev/null 2>&1 & ;;
    esac
    copies+=("$!")
    pids+=("$!")
  done
  sleep 3
}

# The median over the windows of the server's and the copies' CPU a second per copy, in ms.
per_copy() {
  local n=$1 rows=() s0 p0 s1 p1
  for _ in $(seq "$windows"); do
    s0=$(cpu_ns "$server")
    p0=$(cpu_ns "${copies[@]}")
    sleep "$seconds"
    s1=$(cpu_ns "$server")
    p1=$(cpu_ns "${copies[@]}")
    rows+=("$((s1 - s0)) $((p1 - p0))")
  done
  printf '%s\n' "${rows[@]}" | awk -v s="$seconds" -v n="$n" '
    { a[NR] = $1; b[NR] = $2 }
    END {
      for (r = 1; r <= NR; r++) for (q = r + 1; q <= NR; q++) {
        if (a[q] < a[r]) { t = a[r]; a[r] = a[q]; a[q] = t }
        if (b[q] < b[r]) { t = b[r]; b[r] = b[q]; b[q] = t }
      }
      m = int((NR + 1) / 2)
      printf "%.3f %.3f\n", a[m] / (s * 1e6 * n), b[m] / (s * 1e6 * n)
    }'
}

echo
echo "-- The X server's CPU a second per copy (ms, median of $windows x $seconds s), and beside it the"
echo "   copies' own, each count of copies on a fresh Xvfb with no window manager, the pointer parked;"
echo "   growth: the server's per copy over its per copy with one"
printf '   %-20s %6s %12s %8s %12s\n' "" copies server growth program
for kind in pom floor-still floor-under; do
  first=""
  for n in $counts; do
    session "$kind" "$n"
    read -r srv prog < <(per_copy "$n")
    [ -n "$first" ] || first=$srv
    case $kind in
      pom) name=pom ;;
      *) name="shaped_floor ${kind#floor-}" ;;
    esac
    printf '   %-20s %6d %12.3f %8.2f %12.3f\n' "$name" "$n" "$srv" "$(awk -v a="$srv" -v b="$first" 'BEGIN {print a / b}')" \
      "$prog"
    end_all
  done
done

if command -v perf >/dev/null; then
  largest=$(echo "$counts" | awk '{print $NF}')
  echo
  echo "-- Where the server's time goes with $largest copies of the program (perf, 3 s, share of the"
  echo "   server's samples in each function and what it calls)"
  session pom "$largest"
  if perf record -q -F 999 --call-graph dwarf,16384 -p "$server" -o "$work/perf.data" -- sleep 3 >/dev/null 2>&1; then
    perf report -i "$work/perf.data" --children --sort symbol --stdio 2>/dev/null |
      awk '/^ +[0-9.]+%/ && $4 ~ /^(ConfigureWindow|miValidateTree|RegionValidate|miMoveWindow|miComputeClips|miHandleValidateExposures|miWindowExposures|miPaintWindow|fbPolyFillRect|ProcPutImage|WaitForSomething|ProcShapeRectangles|pixman_region_subtract|pixman_region_intersect)$/ {
             printf "   %8s  %s\n", $1, $4 }'
  else
    echo "   perf could not record the server"
  fi
  end_all
fi
