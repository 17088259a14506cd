#!/usr/bin/env bash
# For a machine without a display: runs the toy for a few seconds on a virtual X server (Xvfb)
# and saves what it showed, a screenshot and a short animation of its sway.
# Usage: preview.sh [program [output-folder]]   (defaults: build/app/pom, build/preview)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${POM_BUILD_DIR:-build}
program=$(realpath "${1:-$build/app/pom}")
out=${2:-$build/preview}
mkdir -p "$out"
out=$(realpath "$out")
width=480
height=360

for tool in Xvfb import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "preview: $tool is missing; bash scripts/deps.sh run installs it." >&2
    exit 1
  fi
done

work=$(mktemp -d)
server=""
toy=""
cleanup() {
  if [ -n "$toy" ]; then kill "$toy" 2>/dev/null || true; wait "$toy" 2>/dev/null || true; fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  if grep -q . "$work/display" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! grep -q . "$work/display"; then
  echo "preview: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
display=:$(head -n 1 "$work/display")

# A folder of its own, so a po.x here is neither read nor written; Qt wants a private runtime folder.
mkdir -p "$work/run" "$work/runtime"
chmod 700 "$work/runtime"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -C "$work/run" DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" \
  SDL_AUDIODRIVER=dummy "$program" >"$work/pom.log" 2>&1 &
toy=$!

# The screen is black until the creature is drawn on it.
drawn=""
for _ in $(seq 100); do
  if ! kill -0 "$toy" 2>/dev/null; then break; fi
  if DISPLAY="$display" import -window root "$work/check.png" 2>/dev/null &&
     [ "$(convert "$work/check.png" -format '%[fx:maxima>0]' info:)" = 1 ]; then
    drawn=1
    break
  fi
  sleep 0.1
done
if [ -z "$drawn" ]; then
  echo "preview: the toy showed nothing on the virtual X server; its output:" >&2
  cat "$work/pom.log" >&2
  exit 1
fi

# Two seconds of frames, four periods of the sway, played back at the pace they were taken; on a
# busy machine, where a screenshot takes longer, as long as twelve frames take.
start=$(date +%s%N)
frames=0
while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 2000 ] || [ "$frames" -lt 12 ]; do
  DISPLAY="$display" import -window root "$work/frame-$(printf %03d "$frames").png"
  frames=$((frames + 1))
done
delay=$(( ($(date +%s%N) - start) / 10000000 / frames ))
DISPLAY="$display" import -window root "$out/pom.png"
# Without dithering: the frames have few colours, and dithered ones smear the face.
convert -delay "$(( delay > 0 ? delay : 1 ))" -loop 0 "$work"/frame-*.png +dither -layers Optimize "$out/pom-sway.gif"

echo "Ran Pom for a few seconds on a virtual X server (Xvfb $display, ${width}x${height}) instead."
echo "  screenshot: $out/pom.png"
echo "  its sway:   $out/pom-sway.gif"
