#!/usr/bin/env bash
# The desktop's cost of the swaying creature: the CPU that the window manager and the panel spend
# while it sways, beside the same with oneko at the same 10 ms (`oneko -time 10000`, whose cat is a
# window no manager or panel hears of), with a bare managed window that moves every 10 ms as the
# creature does (managed_floor, with the creature's states: shaped, kept above, out of pagers) and
# with none, each desktop on a private X server with its own session bus and home folder.
# Desktops (POM_BENCH_DESKTOPS, words): xfwm4 (with xfce4-panel), kwin (kwin_x11, with plasmashell
# when it is installed and POM_BENCH_PLASMA=1: heavy, so by hand), mutter, marco, muffin (the
# managers alone).
# Tunable: POM_BENCH_WINDOWS, POM_BENCH_SECONDS; POM_BENCH_PROGRAM measures another build, and
# POM_BENCH_BEFORE (a program's path) one more on the same desktops, for before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=${POM_BENCH_WINDOWS:-5}
seconds=${POM_BENCH_SECONDS:-4}
desktops=${POM_BENCH_DESKTOPS:-"xfwm4 kwin"}

bash scripts/deps.sh bench
oneko_bin=$(command -v oneko || echo /usr/games/oneko)
build=build-bench
targets=managed_floor
[ -z "${POM_BENCH_PROGRAM:-}" ] && targets="pom $targets"
echo "Building the Release copy in $build/ ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target $targets >/dev/null
pom=${POM_BENCH_PROGRAM:-$PWD/$build/app/pom}
[ -x "$pom" ] || { echo "no program at $pom" >&2; exit 1; }
before=${POM_BENCH_BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "no program at $before" >&2; exit 1; }
floor=$PWD/$build/bench/managed_floor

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

started=""
start() {  # start NAME COMMAND...: in the desktop's folder; its process id in $started
  local name=$1
  shift
  (cd "$work/desk" && exec "$@") >"$work/$name.log" 2>&1 &
  started=$!
  pids+=("$started")
}
# Run time of every thread of the processes, in ns.
cpu_ns() {
  local total=0 pid f t
  for pid in "$@"; do
    for f in /proc/"$pid"/task/*/schedstat; do
      t=$(awk '{print $1}' "$f" 2>/dev/null || echo 0)
      total=$((total + ${t:-0}))
    done
  done
  echo "$total"
}
# The median over the windows of each process's share of one CPU, in per cent, then of their sum.
median_shares() {
  local rows=() a=() b=() i line total
  for _ in $(seq "$windows"); do
    a=()
    for pid in "$@"; do a+=("$(cpu_ns "$pid")"); done
    sleep "$seconds"
    line="" total=0
    for i in "${!a[@]}"; do
      b=$(cpu_ns "${measured[$i]}")
      line+=" $((b - ${a[$i]}))"
      total=$((total + b - ${a[$i]}))
    done
    rows+=("$line $total")
  done
  printf '%s\n' "${rows[@]}" | awk -v s="$seconds" '
    { for (i = 1; i <= NF; i++) v[i, NR] = $i; n = NF }
    END {
      for (i = 1; i <= n; i++) {
        for (r = 1; r <= NR; r++) c[r] = v[i, r]
        for (r = 1; r <= NR; r++) for (q = r + 1; q <= NR; q++) if (c[q] < c[r]) { t = c[r]; c[r] = c[q]; c[q] = t }
        printf "%s%.2f", (i > 1 ? " " : ""), c[int((NR + 1) / 2)] / (s * 1e7)
      }
      print ""
    }'
}

desktop() {  # desktop NAME: starts the server, the bus, the window manager and its panel
  local name=$1
  rm -rf "$work/desk" && mkdir -p "$work/desk/home/.config" "$work/desk/runtime"
  chmod 700 "$work/desk/runtime"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=("$!")
  wait_for 10 grep -q . "$work/display"
  export DISPLAY=:$(head -1 "$work/display")
  export HOME=$work/desk/home XDG_CONFIG_HOME=$work/desk/home/.config XDG_RUNTIME_DIR=$work/desk/runtime
  export SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM POM_SCALE QT_SCALE_FACTOR
  start bus dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/desk/bus"
  wait_for 10 test -S "$work/desk/bus"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/desk/bus
  measured=()
  case $name in
    xfwm4)
      start wm xfwm4 --compositor=off
      measured+=("$started")
      wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
      mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
      cp /etc/xdg/xfce4/panel/default.xml "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"
      start panel xfce4-panel
      measured+=("$started")
      label="xfwm4 + xfce4-panel"
      ;;
    kwin)
      start wm kwin_x11 --replace
      measured+=("$started")
      wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
      label="kwin_x11"
      if [ "${POM_BENCH_PLASMA:-0}" = 1 ] && command -v plasmashell >/dev/null; then
        start panel plasmashell
        measured+=("$started")
        label="kwin_x11 + plasmashell"
      fi
      ;;
    mutter | marco | muffin)
      case $name in
        mutter) start wm mutter --x11 --replace ;;
        marco) start wm marco --no-composite ;;
        muffin) start wm muffin --replace ;;
      esac
      measured+=("$started")
      wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
      label=$name
      ;;
    *) echo "unknown desktop $name" >&2; exit 2 ;;
  esac
  # The panel and the manager settle after start.
  sleep 5
}

# The shares in $shares while the program runs, from 3 s after its window `class` is on the screen.
shares=""
shares_with() {  # shares_with NAME CLASS COMMAND...
  local name=$1 class=$2 pid
  shift 2
  start "$name" "$@"
  pid=$started
  wait_for 10 sh -c "xwininfo -root -tree | grep -q '(\"$class\" \"$class\")'"
  sleep 3
  shares=$(median_shares "${measured[@]}")
  end_process "$pid"
}

echo "-- The desktop's CPU (% of one CPU, median of $windows x $seconds s): manager, panel, both"
echo "   with nothing on it, with oneko -time 10000 (its cat at rest by the pointer), with a bare managed"
echo "   window moving every tick (managed_floor shaped above skip-pager), with the creature swaying"
for d in $desktops; do
  desktop "$d"
  xdotool mousemove 60 60
  idle=$(median_shares "${measured[@]}")
  start oneko "$oneko_bin" -time 10000
  oneko=$started
  sleep 3
  with_oneko=$(median_shares "${measured[@]}")
  end_process "$oneko"
  shares_with floor managed_floor "$floor" shaped above skip-pager
  with_floor=$shares
  shares_with pom pom "$pom"
  echo "$label"
  printf '   %-10s %s\n' nothing "$idle" oneko "$with_oneko" managed "$with_floor" creature "$shares"
  if [ -n "$before" ]; then
    shares_with before pom "$before"
    printf '   %-10s %s\n' before "$shares"
  fi
  end_all
done
