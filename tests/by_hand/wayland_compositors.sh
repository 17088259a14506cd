#!/usr/bin/env bash
# By hand: the creature under headless Wayland compositors through XWayland, as the automatic
# test cannot afford them all. For each compositor it prints where XWayland has the creature's
# window over a second, how many of 20 right clicks on it (one each, the creature swaying and
# dodging) opened its menu, where a drag by its body took it, and whether Exit ended it; the
# compositor's own screenshots go to the output folder.
#   tests/by_hand/wayland_compositors.sh [program [output-folder [user]]]
# sway refuses to run as root: it runs as the user (default nobody). Needs sway, grim, weston,
# xdotool, xhost (x11-xserver-utils) and xwininfo (x11-utils).
set -uo pipefail

program=$(realpath "${1:-build/app/pom}")
out=$(realpath -m "${2:-build/wayland-by-hand}")
user=${3:-nobody}
mkdir -p "$out"
work=$(mktemp -d)
chmod 711 "$work"
trap 'kill "$compositor" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
compositor=

creature() { xwininfo -root -tree | awk '/"Pom": \("pom" "pom"\)/ {print $NF; exit}'; }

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
    xdotool mousemove $((x + 28)) $((y + 28)) click 3
    for _ in $(seq 20); do xwininfo -root -tree | grep -q '"pom": ("pom" "pom")' && break; sleep 0.05; done
    if xwininfo -root -tree | grep -q '"pom": ("pom" "pom")'; then opened=$((opened + 1)); fi
    xdotool key Escape; sleep 0.2
  done
  # A drag by the body, 150 pixels down: where the window is before and after.
  local before after
  before=$(creature); x=${before#+}; x=${x%%+*}; y=${before##*+}
  xdotool mousemove $((x + 28)) $((y + 28)) mousedown 1 mousemove $((x + 28)) $((y + 100)) \
    mousemove $((x + 28)) $((y + 178)) mouseup 1
  sleep 0.3
  after=$(creature)
  at=$(creature); x=${at#+}; x=${x%%+*}; y=${at##*+}
  xdotool mousemove $((x + 28)) $((y + 28)) click 3; sleep 0.5; xdotool key x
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

# weston with its XWayland module. Its headless back end has no pointer: XWayland 22 crashes on
# the first click sent through XTEST, so only the places and the screenshot are taken there.
if command -v weston >/dev/null; then
  rt="$work/weston"; mkdir -p "$rt"; chmod 700 "$rt"
  XDG_RUNTIME_DIR=$rt weston --backend=headless-backend.so --socket=wl-pom --idle-time=0 --xwayland --debug \
    --width=800 --height=600 --use-pixman > "$work/weston.log" 2>&1 &
  compositor=$!
  for _ in $(seq 100); do grep -q 'xserver listening on display' "$work/weston.log" && break; sleep 0.1; done
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
  (cd "$work/run" && exec env DISPLAY="$display" WAYLAND_DISPLAY=wl-pom XDG_RUNTIME_DIR="$rt" \
     SDL_AUDIODRIVER=dummy "$program") > "$work/weston-pom.log" 2>&1 &
  pid=$!
  for _ in $(seq 50); do [ -n "$(DISPLAY=$display creature)" ] && break; sleep 0.1; done
  places=""
  for _ in 1 2 3 4 5; do places="$places $(DISPLAY=$display creature)"; sleep 0.2; done
  (cd "$work" && XDG_RUNTIME_DIR=$rt WAYLAND_DISPLAY=wl-pom weston-screenshooter >/dev/null 2>&1 &&
     mv "$work"/wayland-screenshot-*.png "$out/weston.png")
  echo "weston: places$places"
  kill "$pid" "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null
fi
echo "screenshots in $out"
