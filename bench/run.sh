#!/usr/bin/env bash
# Builds a Release copy into build-bench/, starts a private X server (no window manager) and
# prints the figures described in bench/README.md: CPU per tick beside oneko's, CPU while hidden,
# heap allocations per tick, start to mapped window, peak memory after the dialogs, tick period.
# --profile adds where the time goes: syscalls (strace), samples (perf), instructions (callgrind).
# Tunable: POM_BENCH_WINDOWS, POM_BENCH_SECONDS, POM_BENCH_ROUNDS, POM_BENCH_PERIOD_SECONDS;
# POM_BENCH_PROGRAM measures another build of the program (say, a change against this one), and
# POM_BENCH_BEFORE (a program's path) one more beside it while hidden (figure 2).
set -euo pipefail
# Lists are cut with sed, which reads to the end, rather than head, whose early exit would fail
# the pipeline that feeds it.
cd "$(dirname "$0")/.."

profile=0
for arg in "$@"; do
  case $arg in
    --profile) profile=1 ;;
    *) echo "usage: bash bench/run.sh [--profile]" >&2; exit 2 ;;
  esac
done
windows=${POM_BENCH_WINDOWS:-3}
seconds=${POM_BENCH_SECONDS:-10}
rounds=${POM_BENCH_ROUNDS:-3}
period_seconds=${POM_BENCH_PERIOD_SECONDS:-30}

# What the benchmarks drive and measure with, beyond what the tests need.
if [ $profile -eq 1 ]; then bash scripts/deps.sh profile; else bash scripts/deps.sh bench; fi
oneko_bin=$(command -v oneko || echo /usr/games/oneko)

# Release code; -g only adds the symbols that perf, callgrind and addr2line name functions by.
build=build-bench
echo "Building the Release copy in $build/ ..."
# The tests' own X session drives figure 1, so the tests are configured; only the targets named
# are built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DPOM_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target pom tick_bench tick_floor shaped_floor frame_cost \
  probe malloc_count play_bench >/dev/null
pom=${POM_BENCH_PROGRAM:-$PWD/$build/app/pom}
[ -x "$pom" ] || { echo "no program at $pom" >&2; exit 1; }
before=${POM_BENCH_BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "no program at $before" >&2; exit 1; }
probe=$PWD/$build/bench/probe
floor=$PWD/$build/bench/tick_floor
shaped=$PWD/$build/bench/shaped_floor
frames=$PWD/$build/bench/frame_cost
shim=$PWD/$build/bench/libmalloc_count.so
play=$PWD/$build/bench/play_bench

work=$(mktemp -d)
pids=()
xvfb=""
. bench/processes.sh
stop_program() {
  local pid=$1 keep=() p
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || keep+=("$p"); done
  [ ${#keep[@]} -lt ${#pids[@]} ] || return 0
  pids=("${keep[@]}")
  end_process "$pid"
}
cleanup() {
  set +e
  for pid in "${pids[@]}"; do end_process "$pid"; done
  [ -n "$xvfb" ] && end_process "$xvfb"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The figures, as name=value lines in one file per measurement.
value() { sed -n "s/^$2=//p" "$work/$1.values" | tail -1; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# The private server: the display number comes back on a pipe once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
display=$(head -1 "$work/display")
[ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY QT_QPA_PLATFORM POM_SCALE QT_SCALE_FACTOR

# start_program NAME COMMAND...: runs it in a directory of its own; its process id in $started.
started=""
start_program() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && exec "$@") >"$work/$name.log" 2>&1 &
  started=$!
  pids+=("$started")
}

# Mapped windows of class pom with a role, as xwininfo and xprop see them; the creature's is
# also 57x57.
find_role() {
  local role=$1 size=${2:-} id
  for id in $(xwininfo -root -tree | awk -v size="$size" '/\("pom" "pom"\)/ && (size == "" || $0 ~ " " size "\\+") {print $1}'); do
    if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$role\"" &&
       xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
find_creature() { find_role pom-dialog-102 57x57; }
gone() { ! find_role "$1"; }
unmapped() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsUnMapped"; }
# A mapped popup menu: an override-redirect window of the program.
menu_open() {
  local id
  for id in $(xwininfo -root -tree | awk '/\("pom" "pom"\)/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
    xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: yes" && return 0
  done
  return 1
}
# Away from the creature in the middle; oneko's cat comes to rest beside it.
park_pointer() { xdotool mousemove 60 60; }
# Opens the creature's menu with a right click on its middle and chooses an item by its key. The
# creature dodges the pointer, so on a busy machine it may be gone from under it before the click
# lands: then it is clicked again where it is now.
choose() {
  local win=$1 key=$2 x y
  for _ in 1 2 3 4 5; do
    x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $4 + 28}')
    y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $4 + 28}')
    xdotool mousemove --sync "$x" "$y" click 3
    wait_for 1 menu_open 2>/dev/null && break
  done
  wait_for 5 menu_open
  sleep 0.3
  xdotool key "$key"
}
# A wait of 10 minutes through the settings dialog (its edit's text is selected on open): the
# creature hides for the countdown.
arm_countdown() {
  local win=$1
  choose "$win" s
  wait_for 5 find_role pom-dialog-130
  park_pointer
  sleep 0.3
  xdotool type 10
  xdotool key Return
  wait_for 5 unmapped "$win"
}
window=""
start_creature() {  # start_creature NAME [ENV=VALUE...]: $started, and its window in $window
  park_pointer
  start_program "$1" env "${@:2}" "$pom"
  wait_for 10 find_creature
  window=$(find_creature)
}

echo
echo "== Pom benchmarks: $pom"
echo "   Xvfb $DISPLAY 1024x768x24, no window manager, $(nproc) CPUs"
echo

echo "-- 3a. The tick on the headless backend (Google Benchmark; counting operator new and malloc)"
"$build/bench/tick_bench" --benchmark_min_time=0.5 2>/dev/null >"$work/tick_bench.txt"
grep -E "^(BM_|heap|Benchmark|-)" "$work/tick_bench.txt" | sed 's/^/  /'
news_swaying=$(sed -n 's/^heap allocations per swaying tick: operator new \([0-9.]*\),.*/\1/p' "$work/tick_bench.txt")
news_hidden=$(sed -n 's/^heap allocations per hidden tick: *operator new \([0-9.]*\),.*/\1/p' "$work/tick_bench.txt")
echo

echo "-- 1. The work both sides do, per 10 ms frame: each program alone on an X server of its own, in"
echo "     turn, $rounds rounds of $seconds s with the pointer still and then moving (XTest at 125 Hz, a circle"
echo "     away from the creature); the floor is shaped_floor, the tick's X requests alone (floor: with"
echo "     the pointer query, floor-still: without); start to mapped and VmHWM of the same runs"
"$frames" --floor "$floor" --shaped-floor "$shaped" --program "$pom" --rounds "$rounds" --seconds "$seconds" \
  --out "$work/frames.values" 2>"$work/frames.log" || { cat "$work/frames.log" >&2; exit 1; }
echo

start_creature main
main=$started
start_program oneko "$oneko_bin" -time 10000
oneko=$started
park_pointer
# The cat runs to the pointer and settles; the creature sways around the middle.
sleep 3

echo "-- 1a. The free tick on one shared server, pointer parked, beside oneko's resting cat ($windows x $seconds s):"
echo "     the reference of 1b, 2 and 8, which are measured the same way (figure 1 is the honest comparison)"
"$probe" cpu --windows "$windows" --seconds "$seconds" --out "$work/swaying.values" pom="$main" oneko="$oneko"
echo

echo "-- 1b. CPU per tick inside the open version dialog (the nested tick: each one runs inside the"
echo "     tick that opened the dialog's modal loop), beside oneko in the same windows; figure 1 is the free tick"
choose "$window" v
wait_for 5 find_role pom-dialog-100
park_pointer
# The cat runs back to the parked pointer and settles, as before figure 1.
sleep 3
"$probe" cpu --windows "$windows" --seconds "$seconds" --out "$work/nested.values" pom="$main" oneko="$oneko"
xdotool key Escape
wait_for 5 gone pom-dialog-100
park_pointer
nested_ratio=$(calc %.3f "$(value nested pom_cpu) / $(value swaying pom_cpu)")
echo "  nested / free tick (figure 1a): $nested_ratio"
sleep 1
echo

echo "-- 6. Tick period over $period_seconds s, seen from other X connections; beside it, in the same"
period_load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "     seconds, shaped_floor's (absolute 10 ms sleeps): what the machine's scheduling allows; load $period_load"
start_program shaped-floor "$shaped" under
period_floor=$started
wait_for 5 sh -c 'xwininfo -root -tree | grep -q "\"shaped_floor\""'
floor_window=$(xwininfo -root -tree | awk '/"shaped_floor"/ {print $1; exit}')
"$probe" period --window "$floor_window" --seconds "$period_seconds" --out "$work/period-floor.values" \
  >"$work/period-floor.txt" &
period_probe=$!
"$probe" period --window "$window" --seconds "$period_seconds" --out "$work/period.values"
wait "$period_probe" || true
echo "  shaped_floor:"
sed 's/^/  /' "$work/period-floor.txt"
stop_program "$period_floor"
echo

echo "-- 2. CPU and wake-ups a second while a 10-minute countdown hides the creature ($windows x $seconds s),"
echo "     beside: floor-sleep, a bare loop of 10 ms sleeps; idle, a process that sleeps and never wakes;"
echo "     floor-qt, a QApplication with one empty 10 ms timer, set up like the program"
arm_countdown "$window"
park_pointer
start_program floor-sleep "$floor" sleep
floor_sleep=$started
start_program floor-qt "$floor" qt
floor_qt=$started
start_program idle sleep 100000
idle=$started
# Another build beside it in the same windows, hidden the same way: the creature above is hidden,
# so the one on the screen is its.
beside=()
if [ -n "$before" ]; then
  start_program before "$before"
  before_pid=$started
  wait_for 10 find_creature
  arm_countdown "$(find_creature)"
  park_pointer
  beside=(before="$before_pid")
fi
sleep 2
"$probe" cpu --windows "$windows" --seconds "$seconds" --tick-ms 1000 --unit s --out "$work/hidden.values" \
  pom="$main" "${beside[@]}" floor-sleep="$floor_sleep" idle="$idle" floor-qt="$floor_qt"
stop_program "$floor_sleep"
stop_program "$floor_qt"
hidden_ratio=$(calc %.4f "$(value hidden pom_cpu) / ($(value swaying pom_cpu) * 100)")
echo "  hidden / swaying (figure 1a), CPU a second: $hidden_ratio"
echo "-- 2b. The same with another program's window swaying under the resting pointer (shaped_floor still)"
start_program crossing "$shaped" still
crossing=$started
sleep 1
xdotool mousemove 512 400
sleep 1
"$probe" cpu --windows "$windows" --seconds "$seconds" --tick-ms 1000 --unit s --out "$work/crossing.values" \
  pom="$main" "${beside[@]}" idle="$idle"
stop_program "$crossing"
stop_program "$idle"
[ -n "$before" ] && stop_program "$before_pid"
park_pointer
stop_program "$main"
echo

echo "-- 5. Peak resident memory (VmHWM) after the menu, the version dialog and the settings dialog"
start_creature memory
memory=$started
sleep 1
hwm_start=$(awk '/VmHWM/ {print $2}' "/proc/$memory/status")
# The version dialog, then the settings dialog: each opened from the menu and closed.
for dialog in "v pom-dialog-100" "s pom-dialog-130"; do
  read -r key role <<<"$dialog"
  choose "$window" "$key"
  wait_for 5 find_role "$role"
  sleep 0.3
  xdotool key Escape
  wait_for 5 gone "$role"
  sleep 0.3
done
park_pointer
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$memory/status")
rss=$(awk '/VmRSS/ {print $2}' "/proc/$memory/status")
oneko_hwm=$(awk '/VmHWM/ {print $2}' "/proc/$oneko/status")
echo "  at start:              VmHWM $(calc %.1f "$hwm_start / 1024") MB"
echo "  after menu and dialogs: VmHWM $(calc %.1f "$hwm / 1024") MB (VmRSS now $(calc %.1f "$rss / 1024") MB)"
awk '/^(Rss|Anonymous|Pss_File|Pss_Anon):/ {printf "    %-11s %5.1f MB\n", $1, $2 / 1024}' "/proc/$memory/smaps_rollup"
echo "  largest resident mappings now:"
awk '/^[0-9a-f]+-[0-9a-f]+ / {name = ($6 == "") ? "[anonymous]" : $6}
     /^Rss:/ {rss[name] += $2}
     END {for (n in rss) printf "%d %s\n", rss[n], n}' "/proc/$memory/smaps" |
  sort -rn | sed -n '1,8p' | awk '{n = split($2, p, "/"); printf "    %5.1f MB %s\n", $1 / 1024, p[n]}'
echo "  oneko: VmHWM $(calc %.1f "$oneko_hwm / 1024") MB"
stop_program "$memory"
echo

echo "-- 3b. Heap allocations per tick in the real program (malloc_count preloaded, $seconds s each)"
start_creature malloc POM_MALLOC_OUT="$work/malloc" LD_PRELOAD="$shim"
counted=$started
sleep 2
count_window() {  # count_window N: one window of counting, written to $work/malloc.N
  kill -USR1 "$counted"
  sleep "$seconds"
  kill -USR2 "$counted"
  wait_for 5 test -s "$work/malloc.$1"
}
count_window 1
arm_countdown "$window"
park_pointer
sleep 2
count_window 2
stop_program "$counted"
# report_mallocs FILE LABEL TICKS: per tick, by the library that called malloc, and whether the
# program's own code led there; the program's frames are named by addr2line.
report_mallocs() {
  local file=$1 label=$2 ticks=$3 total
  total=$(awk '$1 == "allocations" {print $2}' "$file")
  echo "  $label: $total mallocs in $(awk '$1 == "window_ms" {print $2}' "$file") ms, $ticks ticks:" \
       "$(calc %.2f "$total / $ticks") per tick"
  [ "$total" -gt 0 ] || return 0
  awk -v ticks="$ticks" '$1 == "site" {
      caller = $5; sub(/[:@].*/, "", caller); if (caller == "program") caller = "the program itself";
      ours = 0; for (i = 5; i <= NF; i++) if ($i ~ /^program@/) { ours = 1; break }
      by[caller (ours ? ", called from the program" : ", not from the program")] += $2 }
    END { for (c in by) printf "    %6.2f per tick by %s\n", by[c] / ticks, c }' "$file" | sort -rn
  echo "    sites (per tick, bytes each, thread, stack from the caller outwards):"
  awk '$1 == "site"' "$file" | sort -k2 -rn | sed -n '1,6p' | while read -r _ count bytes thread frames; do
    local named="" f
    for f in $frames; do
      if [[ $f == program@* ]]; then
        f=$(addr2line -f -C -s -e "$pom" "${f#program@}" | sed -n '1,1p')
      else
        f=$(echo "$f" | c++filt | sed 's/(.*//')
      fi
      named+="${named:+ < }$f"
    done
    printf "    %6.2f %5d B %-5s %s\n" "$(calc %.2f "$count / $ticks")" "$((bytes / count))" "$thread" "$named" |
      cut -c1-200
  done
}
swaying_ticks=$(awk '$1 == "ticks" {print $2}' "$work/malloc.1")
report_mallocs "$work/malloc.1" "swaying" "$swaying_ticks"
malloc_swaying=$(calc %.2f "$(awk '$1 == "allocations" {print $2}' "$work/malloc.1") / $swaying_ticks")
malloc_xcb=$(awk -v ticks="$swaying_ticks" '$1 == "site" && $5 ~ /^libxcb/ {n += $2} END {printf "%.2f", n / ticks}' \
  "$work/malloc.1")
# Hidden ticks read no pointer: they are counted by the clock, one per 10 ms.
hidden_ticks=$(awk '$1 == "window_ms" {printf "%d", $2 / 10}' "$work/malloc.2")
report_mallocs "$work/malloc.2" "hidden" "$hidden_ticks"
malloc_hidden=$(calc %.2f "$(awk '$1 == "allocations" {print $2}' "$work/malloc.2") / $hidden_ticks")
echo

if [ $profile -eq 1 ]; then
  # A tool that fails here leaves its lines out, not the summary.
  set +e
  ticks=$((seconds * 100))
  echo "-- Where the time goes: the swaying creature, pointer away (per nominal tick; oneko per frame)"
  start_creature profile
  target=$started
  sleep 2
  # strace slows what it watches: its counts are right, its times are not.
  syscalls() {
    timeout -s INT "$seconds" strace -c -f -p "$1" -o "$work/strace.txt" >/dev/null 2>&1 || true
    # Columns: % time, seconds, usecs/call, calls, [errors,] syscall.
    awk -v ticks="$ticks" '$1 ~ /^[0-9.]+$/ && NF >= 5 {printf "%.2f %s\n", $4 / ticks, $NF}' "$work/strace.txt" |
      sort -rn | awk '{printf "%s %s %s", sep, $2, $1; sep = ","} END {print ""}'
  }
  echo "  syscalls per tick (strace -c -f, $seconds s):"
  echo "    pom:  $(syscalls "$target")"
  echo "    oneko: $(syscalls "$oneko")"
  sleep 1
  perf stat -e task-clock,context-switches,page-faults -p "$target" -o "$work/perf-stat.txt" \
    -- sleep "$seconds" >/dev/null 2>&1 || true
  echo "  perf stat ($seconds s): $(awk -v ticks="$ticks" '
      $2 == "msec" {gsub(",", "", $1); printf "%.4f ms task-clock, ", $1 / ticks}
      $2 == "context-switches" || $2 == "page-faults" {gsub(",", "", $1); printf "%.2f %s, ", $1 / ticks, $2}' \
      "$work/perf-stat.txt")per tick"
  perf record -q -e cpu-clock -F 20000 -p "$target" -o "$work/perf.data" -- sleep "$seconds" >/dev/null 2>&1 || true
  echo "  perf record -e cpu-clock ($seconds s, user and kernel), share of samples by library:"
  perf report -i "$work/perf.data" --stdio --no-children --sort dso 2>/dev/null | grep -E "^ +[0-9]" |
    sed -n '1,10p' | awk '{printf "    %7s %s\n", $1, $2}'
  echo "  ... and by function:"
  perf report -i "$work/perf.data" --stdio --no-children --sort dso,sym 2>/dev/null | grep -E "^ +[0-9]" |
    sed -n '1,20p' | cut -c1-140 | sed 's/^ */    /'
  stop_program "$target"

  # grind NAME TICK-FUNCTION UNIT COMMAND...: instructions of $seconds s after start-up, per call
  # of the function that marks a tick (or frame).
  grind() {
    local name=$1 marker=$2 unit=$3
    shift 3
    start_program "$name" valgrind --tool=callgrind --instr-atstart=no \
      --callgrind-out-file="$work/$name.callgrind" "$@"
    local pid=$started
    sleep 4
    callgrind_control -i on "$pid" >/dev/null 2>&1
    sleep "$seconds"
    callgrind_control -d "$pid" >/dev/null 2>&1
    sleep 1
    stop_program "$pid"
    local out
    out=$(ls -t "$work/$name".callgrind.* 2>/dev/null | sed -n '1,1p')
    [ -n "$out" ] || out=$work/$name.callgrind
    # Calls of the marker: the compressed names give it a number on first mention.
    local calls
    calls=$(awk -v marker="$marker" '
        /^c?fn=\([0-9]+\)/ { match($0, /\([0-9]+\)/); id = substr($0, RSTART, RLENGTH)
                             if (index($0, marker) && !known) { want = id; known = 1 } }
        /^cfn=/ { match($0, /\([0-9]+\)/); current = substr($0, RSTART, RLENGTH) }
        /^calls=/ && current == want { split($1, c, "="); total += c[2] }
        END { print total + 0 }' "$out")
    callgrind_annotate --threshold=100 "$out" >"$work/$name.self" 2>/dev/null
    callgrind_annotate --inclusive=yes --threshold=100 "$out" >"$work/$name.inclusive" 2>/dev/null
    local total
    total=$(awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}' "$work/$name.self")
    echo "  $name: $(calc %.0f "$total / $calls") instructions per $unit ($calls calls of $marker)"
    echo "    by library (own instructions):"
    awk -v ticks="$calls" '/^ *[0-9,]+ +\(/ && /\[.*\]$/ {
        ir = $1; gsub(",", "", ir); lib = $NF; gsub(/[\[\]]/, "", lib); n = split(lib, p, "/"); by[p[n]] += ir }
      END { for (l in by) printf "%d %s\n", by[l] / ticks, l }' "$work/$name.self" | sort -rn | sed -n '1,8p' |
      awk '{printf "      %6d %s\n", $1, $2}'
    echo "    functions (own instructions):"
    grep -E "^ *[0-9,]+ +\(" "$work/$name.self" | grep -v "PROGRAM TOTALS" | sed -n '1,12p' |
      awk -v ticks="$calls" '{ir = $1; gsub(",", "", ir); lib = $NF; gsub(/[\[\]]/, "", lib); n = split(lib, p, "/")
        $1 = ""; $2 = ""; sub(/^ +/, ""); sub(/ \[[^]]*\]$/, ""); sub(/^[^:]*:/, "")
        printf "      %6d %s [%s]\n", ir / ticks, substr($0, 1, 90), p[n]}'
    if [ "$name" = pom ]; then
      echo "    inclusive:"
      for f in "QEventDispatcherUNIX::processEvents" "QtBackend::timerEvent" "CCreatureDlg::OnTimer" \
               "XDisplay::QueryPointer" "XImageWindow::SyncGeometry" "XImageWindow::Raise"; do
        awk -v f="$f" -v ticks="$calls" 'index($0, f) && /^ *[0-9,]+ +\(/ {ir = $1; gsub(",", "", ir);
            printf "      %6d %s\n", ir / ticks, f; exit}' "$work/$name.inclusive"
      done
    fi
  }
  echo "  instructions per tick (callgrind, $seconds s after start-up, instrumented only then):"
  park_pointer
  grind pom "CCreatureDlg::OnTimer" tick "$pom"
  # One cat at a time: the one measured runs under callgrind.
  stop_program "$oneko"
  park_pointer
  grind oneko "XQueryPointer" frame "$oneko_bin" -time 10000
  echo
  set -e
fi

# The sound's figures, on an output chosen by the environment; SDL's own chatter is dropped.
sound_figures() {
  "$play" time 2>/dev/null | tee "$work/sound-$1.time"
  "$play" steps 2>/dev/null
  "$play" rss 1 2>/dev/null
  "$play" rss 900 2>/dev/null
  "$play" idle 2>/dev/null
}
echo "-- 7. Sound: Play's return on the user-interface thread (median of 21), memory while playing,"
echo "     CPU and wake-ups of the process before, during and after a sound (files sparse, silent)"
# To a file: SDL 2.32's disk driver (Debian 13) cannot open /dev/null.
echo "  SDL disk driver, to a file:"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/disk-output.raw" sound_figures disk
rm -f "$work/disk-output.raw"
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  # A private sound server with a null sink, as the end-to-end tests start it.
  mkdir -m 700 "$work/pulse" "$work/pulse-home"
  XDG_RUNTIME_DIR=$work/pulse HOME=$work/pulse-home pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disallow-exit -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    -L "module-null-sink sink_name=alarm" >"$work/pulse.log" 2>&1 &
  pulse=$!
  pids+=("$pulse")
  for _ in $(seq 100); do
    PULSE_SERVER=unix:$work/pulse/native pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "  PulseAudio (a private server, null sink):"
  SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:$work/pulse/native sound_figures pulse
else
  echo "  (no pulseaudio installed: the figures through a sound server are left out)"
fi
if command -v pipewire >/dev/null && command -v wireplumber >/dev/null && command -v pipewire-pulse >/dev/null; then
  # PipeWire as the end-to-end tests start it: its session manager wants a session bus of its own.
  pw=$work/pipewire
  mkdir -m 700 "$pw" "$pw-home"
  pw_env=(XDG_RUNTIME_DIR="$pw" HOME="$pw-home" DBUS_SESSION_BUS_ADDRESS="unix:path=$pw/bus")
  env "${pw_env[@]}" dbus-daemon --session --nofork --address="unix:path=$pw/bus" >"$work/pw-bus.log" 2>&1 &
  pids+=("$!")
  wait_for 10 test -S "$pw/bus"
  env "${pw_env[@]}" pipewire >"$work/pipewire.log" 2>&1 &
  pids+=("$!")
  wait_for 10 test -S "$pw/pipewire-0"
  env "${pw_env[@]}" wireplumber >"$work/wireplumber.log" 2>&1 &
  pids+=("$!")
  env "${pw_env[@]}" pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
  pids+=("$!")
  pw_pulse=(PULSE_SERVER="unix:$pw/pulse/native" PIPEWIRE_RUNTIME_DIR="$pw")
  for _ in $(seq 100); do
    env "${pw_pulse[@]}" pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  env "${pw_pulse[@]}" pactl load-module module-null-sink sink_name=alarm >/dev/null
  for _ in $(seq 100); do
    env "${pw_pulse[@]}" pactl set-default-sink alarm 2>/dev/null && break
    sleep 0.1
  done
  echo "  PipeWire (a private server, null sink), through SDL's PulseAudio driver:"
  env "${pw_pulse[@]}" SDL_AUDIODRIVER=pulseaudio "$play" time 2>/dev/null | tee "$work/sound-pipewire-pulse.time"
  env "${pw_pulse[@]}" SDL_AUDIODRIVER=pulseaudio "$play" steps 2>/dev/null
  echo "  PipeWire, through SDL's PipeWire driver:"
  env "${pw_pulse[@]}" SDL_AUDIODRIVER=pipewire "$play" time 2>/dev/null | tee "$work/sound-pipewire.time"
  env "${pw_pulse[@]}" SDL_AUDIODRIVER=pipewire "$play" steps 2>/dev/null
else
  echo "  (no pipewire, wireplumber or pipewire-pulse installed: the PipeWire figures are left out)"
fi
echo

echo "-- 8. The whole program with a sound: CPU per tick while a 44.1 kHz stereo sound plays (swaying),"
echo "     then after its end with the device still open ($windows x $seconds s each); figure 1 had none"
sound_seconds=$((windows * seconds + 15))
mkdir -p "$work/sound"
"$play" make "$work/sound/alarm.wav" "$sound_seconds"
printf '[ WaitTime ] =\r\n1\r\n\r\n[ WavFile ] =\r\n%s\r\n' "$work/sound/alarm.wav" >"$work/sound/po.x"
sound_env=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/disk-output.raw")
sound_output="SDL's disk driver to a file"
if [ -n "${pulse:-}" ] && running "$pulse"; then
  sound_env=(SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:$work/pulse/native)
  sound_output="the private PulseAudio server"
fi
start_creature sound "${sound_env[@]}"
sound=$started
threads_silent=$(awk '/^Threads:/ {print $2}' "/proc/$sound/status")
# The settings dialog opens with po.x's one minute and file; Enter confirms them.
choose "$window" s
wait_for 5 find_role pom-dialog-130
park_pointer
sleep 0.3
xdotool key Return
wait_for 5 unmapped "$window"
echo "  a one-minute countdown, then a $sound_seconds s sound through $sound_output"
wait_for 75 find_creature
park_pointer
"$probe" cpu --windows "$windows" --seconds "$seconds" --out "$work/sound-playing.values" pom="$sound"
# The end: the output's thread is gone again.
silent() { [ "$(awk '/^Threads:/ {print $2}' "/proc/$sound/status")" -le "$threads_silent" ]; }
wait_for 60 silent
"$probe" cpu --windows "$windows" --seconds "$seconds" --out "$work/sound-ended.values" pom="$sound"
stop_program "$sound"
echo

if [ -n "${pulse:-}" ]; then stop_program "$pulse"; fi
echo "== Summary (each figure beside its goal)"
f() { value frames "$1"; }
ratio() { calc %.3f "$(f "$1") / $(f "$2")"; }
for m in still moving; do
  [ $m = still ] && fl=floor-still || fl=floor
  printf "  1. pointer %-6s program %.4f ms, X server %.4f, total %.4f per frame; %.2f wake-ups, %.2f syscalls, %.1f moves/s\n" \
    $m "$(f pom_${m}_program)" "$(f pom_${m}_server)" "$(f pom_${m}_total)" "$(f pom_${m}_wakeups)" \
    "$(f pom_${m}_syscalls)" "$(f pom_${m}_moves)"
  printf "     %-11s program %.4f ms, X server %.4f, total %.4f; %.2f wake-ups, %.2f syscalls\n" \
    "$fl" "$(f ${fl}_${m}_program)" "$(f ${fl}_${m}_server)" "$(f ${fl}_${m}_total)" "$(f ${fl}_${m}_wakeups)" \
    "$(f ${fl}_${m}_syscalls)"
  printf "     pom/%s: program %s (goal <= 1.05), total %s (goal <= 1.10); pom/oneko moving (%.1f cat moves/s): program %s, total %s (goal <= 0.80)\n" \
    "$fl" "$(ratio pom_${m}_program ${fl}_${m}_program)" "$(ratio pom_${m}_total ${fl}_${m}_total)" \
    "$(f oneko_moving_moves)" "$(ratio pom_${m}_program oneko_moving_program)" "$(ratio pom_${m}_total oneko_moving_total)"
done
printf "     wake-ups per tick: still %.2f (goal 1), moving %.2f (goal <= the floor's %.2f)\n" \
  "$(f pom_still_wakeups)" "$(f pom_moving_wakeups)" "$(f floor_moving_wakeups)"
printf "     nested tick (in the open version dialog): pom %.4f ms, oneko %.4f ms: ratio %.3f; %.3f of the free tick;" \
  "$(value nested pom_cpu)" "$(value nested oneko_cpu)" "$(value nested ratio_oneko)" "$nested_ratio"
printf " wake-ups per tick: free %.2f, nested %.2f (goal 1)\n" "$(value swaying pom_wakeups)" "$(value nested pom_wakeups)"
printf "  2. hidden, a second: pom %.4f ms CPU (goal <= 0.1), %.2f wake-ups (goal <= 2); %.4f of figure 1a's CPU\n" \
  "$(value hidden pom_cpu)" "$(value hidden pom_wakeups)" "$hidden_ratio"
printf "     a bare 10 ms sleep loop %.4f ms, %.2f wake-ups; an idle process %.4f ms, %.2f wake-ups; Qt loop %.4f ms, %.2f\n" \
  "$(value hidden floor-sleep_cpu)" "$(value hidden floor-sleep_wakeups)" "$(value hidden idle_cpu)" \
  "$(value hidden idle_wakeups)" "$(value hidden floor-qt_cpu)" "$(value hidden floor-qt_wakeups)"
printf "     with a window swaying under the pointer: pom %.4f ms, %.2f wake-ups; the idle process %.4f ms, %.2f\n" \
  "$(value crossing pom_cpu)" "$(value crossing pom_wakeups)" "$(value crossing idle_cpu)" \
  "$(value crossing idle_wakeups)"
if [ -n "$before" ]; then
  printf "     before (%s): %.4f ms, %.2f wake-ups; with the window under the pointer %.4f ms, %.2f wake-ups\n" \
    "$before" "$(value hidden before_cpu)" "$(value hidden before_wakeups)" "$(value crossing before_cpu)" \
    "$(value crossing before_wakeups)"
fi
printf "  3. heap allocations per tick: program and platform layer (headless) %s swaying, %s hidden (goal 0);\n" \
  "$news_swaying" "$news_hidden"
printf "     whole real program: %s mallocs swaying (%s of them by libxcb, see 3b), %s hidden\n" \
  "$malloc_swaying" "$malloc_xcb" "$malloc_hidden"
printf "  4. start to mapped: pom %.1f ms, the floor %.1f ms: %s (goal <= 2.5); bare toolkit window %.1f ms, oneko %.1f ms\n" \
  "$(f pom_start)" "$(f floor_start)" "$(ratio pom_start floor_start)" "$(f toolkit_start)" "$(f oneko_start)"
printf "     CPU to mapped: pom %.1f ms, the floor %.1f ms, bare toolkit window %.1f ms\n" \
  "$(f pom_start_cpu)" "$(f floor_start_cpu)" "$(f toolkit_start_cpu)"
printf "     VmHWM swaying: pom %.1f MB, bare toolkit window %.1f MB (goal: pom <= it + 2 MB), oneko %.1f MB\n" \
  "$(f pom_hwm)" "$(f toolkit_hwm)" "$(f oneko_hwm)"
printf "  5. peak resident memory:   %.1f MB VmHWM after menu and dialogs (goal <= 30); oneko %.1f MB\n" \
  "$(calc %.1f "$hwm / 1024")" "$(calc %.1f "$oneko_hwm / 1024")"
printf "  6. tick period:            p50 %.2f ms, p99 %.2f ms (goal p99 <= 12), %.1f ticks per second\n" \
  "$(value period period_p50)" "$(value period period_p99)" "$(value period period_rate)"
printf "     shaped_floor in the same seconds: p50 %.2f ms, p99 %.2f ms; load average %s, %s CPUs\n" \
  "$(value period-floor period_p50)" "$(value period-floor period_p99)" "$period_load" "$(nproc)"
echo "  7. Play's return, median of 21 (goal <= 5 ms for each; see 7 for Stop, memory and wake-ups):"
# One row a file, one column an output, from the lines play_bench printed above.
for output in disk pulse pipewire-pulse pipewire; do
  [ -f "$work/sound-$output.time" ] || continue
  sed -n "s/^ *\(.*[^ ]\) *Play returns: median *\([0-9.]*\) ms.*/$output|\1|\2/p" "$work/sound-$output.time"
done | awk -F'|' '
  BEGIN { name["disk"] = "disk driver"; name["pulse"] = "PulseAudio"; name["pipewire-pulse"] = "PipeWire, pulse drv"
          name["pipewire"] = "PipeWire" }
  { if (!($2 in row)) { row[$2] = 1; rows[++n] = $2 }
    if (!($1 in col)) { col[$1] = 1; cols[++m] = $1 }
    v[$2 SUBSEP $1] = $3 }
  END { printf "     %-22s", ""; for (j = 1; j <= m; j++) printf " %21s", name[cols[j]]; print ""
        for (i = 1; i <= n; i++) { printf "     %-22s", rows[i]
          for (j = 1; j <= m; j++) printf " %18s ms", v[rows[i] SUBSEP cols[j]]; print "" } }'
printf "  8. CPU per tick with a sound: playing %.4f ms, after its end %.4f ms, swaying without one (1) %.4f ms\n" \
  "$(value sound-playing pom_cpu)" "$(value sound-ended pom_cpu)" "$(value swaying pom_cpu)"
printf "     wake-ups per tick: playing %.2f, after its end %.2f, without one %.2f\n" \
  "$(value sound-playing pom_wakeups)" "$(value sound-ended pom_wakeups)" "$(value swaying pom_wakeups)"
