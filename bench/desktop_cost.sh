#!/usr/bin/env bash
# The desktop's cost of the swaying creature: the CPU that the window manager, its panel and the X
# server spend while it sways and the pointer moves (XTest motion at 125 Hz round a circle in the
# upper left, as a mouse moves it), beside the same with oneko at the same 10 ms (`oneko -time
# 10000`, whose cat runs after the pointer, in a window no manager or panel hears of), with a bare
# managed window that moves every 10 ms as the creature does (managed_floor, with the creature's
# states: shaped, kept above, out of pagers) and with none, each desktop on a private X server with
# its own session bus and home folder, its manager compositing or not as the desktop ships it.
# Desktops (POM_BENCH_DESKTOPS, words): xfwm4 (with xfce4-panel), kwin (kwin_x11 with plasmashell),
# marco (with mate-panel), mutter and muffin (the managers alone).
# Tunable: POM_BENCH_WINDOWS, POM_BENCH_SECONDS; POM_BENCH_PROGRAM measures another build, and
# POM_BENCH_BEFORE (a program's path) one more on the same desktops, for before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=${POM_BENCH_WINDOWS:-5}
seconds=${POM_BENCH_SECONDS:-4}
desktops=${POM_BENCH_DESKTOPS:-"xfwm4 kwin marco"}

bash scripts/deps.sh bench
oneko_bin=$(command -v oneko || echo /usr/games/oneko)
build=build-bench
targets="managed_floor probe"
[ -z "${POM_BENCH_PROGRAM:-}" ] && targets="pom $targets"
echo "Building the Release copy in $build/ ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target $targets >/dev/null
pom=${POM_BENCH_PROGRAM:-$PWD/$build/app/pom}
[ -x "$pom" ] || { echo "no program at $pom" >&2; exit 1; }
before=${POM_BENCH_BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "no program at $before" >&2; exit 1; }
floor=$PWD/$build/bench/managed_floor
probe=$PWD/$build/bench/probe

work=$(mktemp -d)
pids=()
. bench/processes.sh
end_all() {
  local i p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do end_process "${pids[$i]}"; done
  pids=()
  # What the session bus started for the desktop outlives it.
  [ -d "$work/desk" ] && for p in $(session_pids); do end_process "$p"; done
  return 0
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
  (cd "$work/desk" && POM_BENCH_DESKTOP=$work exec "$@") >"$work/$name.log" 2>&1 &
  started=$!
  pids+=("$started")
}
# The desktop's own processes now: those that have the mark `start` gives in their environment, the
# bench's own helpers and the programs measured left out. A panel's applets and the services the
# session bus starts for it run without a parent of ours, but with the bus's environment.
helpers=()
session_pids() {
  local p pid h
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "POM_BENCH_DESKTOP=$work" || continue
    for h in "${helpers[@]}"; do [ "$h" = "$pid" ] && continue 2; done
    echo "$pid"
  done
}
# The processes of a column: the manager, the rest of the desktop (its panel), the X server.
column_pids() {
  case $1 in
    manager) echo "$wm" ;;
    panel) session_pids | grep -vx "$wm" | tr '\n' ' ' ;;
    server) echo "$server" ;;
  esac
}
# The median over the windows of each column's share of one CPU, in per cent, then that of the
# manager's and the panel's together (the desktop).
median_shares() {
  local rows=() i line sum groups=() before=() after
  for _ in $(seq "$windows"); do
    groups=() before=()
    for i in "${!columns[@]}"; do
      groups+=("$(column_pids "${columns[$i]}")")
      before+=("$(cpu_ns ${groups[$i]})")
    done
    sleep "$seconds"
    line="" sum=0
    for i in "${!groups[@]}"; do
      after=$(cpu_ns ${groups[$i]})
      line+=" $((after - ${before[$i]}))"
      [ "${columns[$i]}" != server ] && sum=$((sum + after - ${before[$i]}))
    done
    rows+=("$line $sum")
  done
  printf '%s\n' "${rows[@]}" | awk -v s="$seconds" '
    { for (i = 1; i <= NF; i++) v[i, NR] = $i; n = NF }
    END {
      for (i = 1; i <= n; i++) {
        for (r = 1; r <= NR; r++) c[r] = v[i, r]
        for (r = 1; r <= NR; r++) for (q = r + 1; q <= NR; q++) if (c[q] < c[r]) { t = c[r]; c[r] = c[q]; c[q] = t }
        printf "%s%7.2f", (i > 1 ? " " : ""), c[int((NR + 1) / 2)] / (s * 1e7)
      }
      print ""
    }'
}

desktop() {  # desktop NAME: starts the server, the bus, the window manager and its panel
  local name=$1
  rm -rf "$work/desk" && mkdir -p "$work/desk/home/.config" "$work/desk/runtime"
  chmod 700 "$work/desk/runtime"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  server=$!
  pids+=("$server")
  wait_for 10 grep -q . "$work/display"
  export DISPLAY=:$(head -1 "$work/display")
  export HOME=$work/desk/home XDG_CONFIG_HOME=$work/desk/home/.config XDG_RUNTIME_DIR=$work/desk/runtime
  export SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM POM_SCALE QT_SCALE_FACTOR
  start bus dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/desk/bus"
  wait_for 10 test -S "$work/desk/bus"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/desk/bus
  columns=(manager)
  helpers=()
  wm_ready() { wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; }
  case $name in
    xfwm4)
      start wm xfwm4
      wm=$started
      wm_ready
      mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
      cp /etc/xdg/xfce4/panel/default.xml "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"
      start panel xfce4-panel
      columns+=(panel)
      label="xfwm4 + xfce4-panel"
      ;;
    kwin)
      start wm kwin_x11 --replace
      wm=$started
      wm_ready
      label="kwin_x11"
      if command -v plasmashell >/dev/null; then
        start panel plasmashell
        columns+=(panel)
        label="kwin_x11 + plasmashell"
      fi
      ;;
    marco)
      start wm marco --replace
      wm=$started
      wm_ready
      label="marco"
      if command -v mate-panel >/dev/null; then
        start panel mate-panel
        columns+=(panel)
        label="marco + mate-panel"
      fi
      ;;
    mutter | muffin)
      case $name in
        mutter) start wm mutter --x11 --replace ;;
        muffin) start wm muffin --replace ;;
      esac
      wm=$started
      wm_ready
      label=$name
      ;;
    *) echo "unknown desktop $name" >&2; exit 2 ;;
  esac
  columns+=(server)
  # The panel and the manager settle after start (plasmashell takes longest).
  sleep 8
  # A compositing manager owns the screen's _NET_WM_CM_S0 selection.
  if "$probe" owner _NET_WM_CM_S0; then composite="compositing"; else composite="not compositing"; fi
  # The user's pointer, moving from here on.
  start mover "$probe" move
  helpers+=("$started")
}

# The shares in $shares while the program runs, from 3 s after its window `class` is on the screen.
shares=""
shares_with() {  # shares_with NAME CLASS COMMAND...
  local name=$1 class=$2 pid
  shift 2
  start "$name" "$@"
  pid=$started
  helpers+=("$pid")
  wait_for 10 sh -c "xwininfo -root -tree | grep -q '(\"$class\" \"$class\")'"
  sleep 3
  shares=$(median_shares)
  end_process "$pid"
}

echo "-- The desktop's CPU (% of one CPU, median of $windows x $seconds s) with the pointer moving: the"
echo "   manager, its panel (with its applets and what the session bus started), the X server, and the manager"
echo "   and panel together (the desktop); with nothing on it, with"
echo "   oneko -time 10000 (its cat running after the pointer), with a bare managed window moving every"
echo "   tick (managed_floor shaped above skip-pager), with the creature swaying; then the creature's"
echo "   desktop and server shares over oneko's and over the managed window's"
for d in $desktops; do
  desktop "$d"
  idle=$(median_shares)
  start oneko "$oneko_bin" -time 10000
  oneko=$started
  helpers+=("$oneko")
  sleep 3
  with_oneko=$(median_shares)
  end_process "$oneko"
  shares_with floor managed_floor "$floor" shaped above skip-pager
  with_floor=$shares
  shares_with pom pom "$pom"
  with_pom=$shares
  heads="${columns[*]} desktop"
  echo "$label ($composite)"
  printf '   %-10s %s\n' "" "$(printf '%7s ' $heads)"
  printf '   %-10s %s\n' nothing "$idle" oneko "$with_oneko" managed "$with_floor" creature "$with_pom"
  if [ -n "$before" ]; then
    shares_with before pom "$before"
    printf '   %-10s %s\n' before "$shares"
  fi
  # The server and the desktop's sum are the last two columns.
  awk -v p="$with_pom" -v o="$with_oneko" -v m="$with_floor" 'BEGIN {
      np = split(p, P, " "); split(o, O, " "); split(m, M, " ")
      printf "   creature/oneko: desktop %.2f, server %.2f; creature/managed: desktop %.2f, server %.2f\n",
        P[np] / O[np], P[np - 1] / O[np - 1], P[np] / M[np], P[np - 1] / M[np - 1] }'
  end_all
done
