#!/usr/bin/env bash
# By hand: the creature under Wayland compositors through XWayland (sway headless, weston in a
# window on an X server of its own), as the automatic test cannot afford them all. For each
# compositor it prints where XWayland has the creature's window over a second, how many of 20
# right clicks on it (one each, the creature swaying and dodging) opened its menu, where a drag
# by its body took it, and whether Exit ended it; the compositor's own screenshots go to the
# output folder.
#   tests/by_hand/wayland_compositors.sh [program [output-folder [user]]]
# sway refuses to run as root: it runs as the user (default nobody). Needs sway, grim, weston,
# xdotool, xhost (x11-xserver-utils), xwininfo (x11-utils), Xvfb and ImageMagick's import.
set -uo pipefail

program=$(realpath "${1:-build/app/pom}")
out=$(realpath -m "${2:-build/wayland-by-hand}")
user=${3:-nobody}
mkdir -p "$out"
work=$(mktemp -d)
chmod 711 "$work"
trap 'kill $compositor $host_server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
compositor=
host_server=

creature() { xwininfo -root -tree | awk '/"Pom": \("pom" "pom"\)/ {print $NF; exit}'; }
# Input goes where the compositor takes its pointer from: its own X server, or the one it runs in.
input() { DISPLAY=${INPUT_DISPLAY:-$DISPLAY} xdotool "$@"; }

# The creature's run: its places, the right clicks on it, Exit. DISPLAY is the compositor's.
drive() {
  local name=$1 shot=$2 places="" opened=0 at x y
  (cd "$work/run" && exec env SDL_AUDIODRIVER=dummy "$program") > "$work/$name.log" 2>&1 &
  local pid=$!
  for _ in $(seq 50); do [ -n "$(creature)" ] && break; sleep 0.1; done
  for _ in 1 2 3 4 5; do places="$places $(creature)"; sleep 0.2; done
  "$shot" "$out/$name.png"
  for _ in $(seq 20); do
    at=$(creature); x=${at#+}; x=${x%%+*}; y=${at##*+}
    input mousemove $((x + 28)) $((y + 28)) click 3
    for _ in $(seq 20); do xwininfo -root -tree | grep -q '"pom": ("pom" "pom")' && break; sleep 0.05; done
    if xwininfo -root -tree | grep -q '"pom": ("pom" "pom")'; then opened=$((opened + 1)); fi
    input key Escape; sleep 0.2
  done
  # A drag by the body, 150 pixels down: where the window is before and after.
  local before after
  before=$(creature); x=${before#+}; x=${x%%+*}; y=${before##*+}
  input mousemove $((x + 28)) $((y + 28)) mousedown 1 mousemove $((x + 28)) $((y + 100)) \
    mousemove $((x + 28)) $((y + 178)) mouseup 1
  sleep 0.3
  after=$(creature)
  at=$(creature); x=${at#+}; x=${x%%+*}; y=${at##*+}
  input mousemove $((x + 28)) $((y + 28)) click 3; sleep 0.5; input key x
  local ended=no
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || { ended=yes; break; }; sleep 0.1; done
  kill "$pid" 2>/dev/null
  echo "$name: places$places; menus $opened/20; dragged from $before to $after; Exit ended it: $ended"
}

mkdir -p "$work/run"
chmod 777 "$work/run"

# sway, as the user, with XWayland; root may use its X server.
if command -v sway >/dev/null; then
  home="$work/sway"; mkdir -p "$home/rt"; chmod 700 "$home/rt"; chown -R "$user" "$home"
  printf 'xhost +si:localuser:root >/dev/null; echo "$DISPLAY" > %s/display\n' "$home" > "$work/tell.sh"
  printf 'xwayland force\noutput HEADLESS-1 resolution 800x600\nexec /bin/sh %s/tell.sh\n' "$work" > "$work/sway.config"
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin \
    XDG_RUNTIME_DIR="$home/rt" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway --config "$work/sway.config" > "$work/sway.log" 2>&1 &
  compositor=$!
  for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
  socket=$(find "$home/rt" -maxdepth 1 -type s -name 'wayland-*' | head -1)
  swayshot() {
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env -i PATH=/usr/bin:/bin \
      XDG_RUNTIME_DIR="$home/rt" WAYLAND_DISPLAY="$socket" grim "$home/shot.png" && cp "$home/shot.png" "$1"
  }
  DISPLAY=$(cat "$home/display") WAYLAND_DISPLAY=$socket drive sway swayshot
  kill "$compositor"; wait "$compositor" 2>/dev/null
fi

# weston with its XWayland module, in a window on an X server of its own: its headless back end
# has no pointer, and XWayland 22 crashes on the first click sent through XTEST there. The X11
# back end takes its pointer from that server, once the pointer has entered its window.
if command -v weston >/dev/null && command -v Xvfb >/dev/null; then
  rt="$work/weston"; mkdir -p "$rt"; chmod 700 "$rt"
  printf '[core]\nidle-time=0\n[shell]\npanel-position=none\n' > "$work/weston.ini"
  exec 3>"$work/host"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
  host_server=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/host" ] && break; sleep 0.1; done
  host=":$(cat "$work/host")"
  DISPLAY=$host XDG_RUNTIME_DIR=$rt weston --config="$work/weston.ini" --backend=x11-backend.so --socket=wl-pom \
    --xwayland --width=800 --height=600 --use-pixman > "$work/weston.log" 2>&1 &
  compositor=$!
  for _ in $(seq 100); do grep -q 'xserver listening on display' "$work/weston.log" && break; sleep 0.1; done
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
  DISPLAY=$host xdotool mousemove 900 700 sleep 0.3 mousemove 5 590 sleep 0.3
  westonshot() { DISPLAY=$host import -window root -crop 800x600+0+0 +repage "$1"; }
  DISPLAY=$display WAYLAND_DISPLAY=wl-pom XDG_RUNTIME_DIR=$rt INPUT_DISPLAY=$host drive weston westonshot
  kill "$compositor"; wait "$compositor" 2>/dev/null
  kill "$host_server"; wait "$host_server" 2>/dev/null
fi
echo "screenshots in $out"
