#!/usr/bin/env bash
# cmake --install into a temporary prefix puts in place the program, which answers --version and
# --help; a valid desktop entry that runs the launcher, which starts the program in its settings
# folder, $XDG_CONFIG_HOME/pom, made first (the program started from a shell keeps its start
# directory); valid AppStream metadata for that entry; and the icon in the hicolor theme made from res/pom.ico with crisp pixels and its
# transparency (every channel compared). The README's uninstall then removes every file it put
# there.
# Usage: install_test.sh <build-dir> <source-dir>
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
stage=$(mktemp -d)
manifest=$build/install_manifest.txt
# The manifest of an earlier real install is how its owner uninstalls it: it is put back.
saved=""
if [ -e "$manifest" ]; then
  saved=$(mktemp)
  cp "$manifest" "$saved"
fi
# What this test started and has not waited for yet.
xvfb=""
pid=""
cleanup() {
  local p
  for p in $pid $xvfb; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  if [ -n "$saved" ]; then mv "$saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$stage"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# As the README installs for one user: the files are used where they are.
root=$stage/prefix
prefix=$root
cmake --install "$build" --prefix "$root" >/dev/null

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
bindir=$(cached CMAKE_INSTALL_BINDIR)
program=$root/$bindir/pom
# The program runs from where it was installed: without a display it says what it needs.
[ -x "$program" ] || fail "no program at $prefix/$bindir/pom"
status=0
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ $said == *"an X display is needed"* ]] || fail "the installed program: $status, $said"
# --version and --help answer at once, display or not; the version is the project's.
for option in --version --help; do
  status=0
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$program" "$option" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "pom $option: status $status, $said"
  case $option in
    --version) expected="pom $(cached CMAKE_PROJECT_VERSION)" ;;
    --help) expected="Usage: pom [--help | --version]" ;;
  esac
  [ "$(head -n 1 <<<"$said")" = "$expected" ] || fail "pom $option says: $said"
done

entry=$root/share/applications/org.pom.Pom.desktop
[ -f "$entry" ] || fail "no desktop entry at share/applications/org.pom.Pom.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
else
  echo "desktop-file-validate is missing (package desktop-file-utils): the entry is not validated"
fi
value() { grep -F -m 1 "$1=" "$entry" | sed "s/^[^=]*=//"; }
for key in Name 'Name[ja]' Comment 'Comment[ja]'; do
  grep -q -F "$key=" "$entry" && [ -n "$(value "$key")" ] || fail "the entry has no $key"
done
launcher=$prefix/$(cached CMAKE_INSTALL_LIBEXECDIR)/pom/launch
[ -x "$launcher" ] || fail "no launcher at $launcher"
[ "$(value Exec)" = "$launcher" ] || fail "Exec is $(value Exec), not $launcher"
[ "$(value Icon)" = pom ] || fail "Icon is $(value Icon)"
for action in Show Settings Exit; do
  grep -qx "Exec=$launcher $action" "$entry" || fail "no action $action that runs $launcher $action"
done
[ "$(value Terminal)" = false ] || fail "Terminal is $(value Terminal)"
[[ $(value Categories) == *Game\;* ]] || fail "Categories are $(value Categories)"

# What software centres read: valid, and naming the entry it describes.
metainfo=$root/share/metainfo/org.pom.Pom.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream metadata at share/metainfo/org.pom.Pom.metainfo.xml"
command -v appstreamcli >/dev/null || fail "appstreamcli is missing (package appstream)"
appstreamcli validate --no-net "$metainfo" >"$stage/appstream.log" 2>&1 ||
  fail "appstreamcli validate rejects the metadata: $(cat "$stage/appstream.log")"
grep -qF "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
  fail "the metadata does not launch $(basename "$entry")"
grep -qF "<id>$(basename "$entry" .desktop)</id>" "$metainfo" || fail "the metadata's id is not the entry's name"

icons=$root/share/icons/hicolor
small=$icons/32x32/apps/pom.png
[ -f "$small" ] || fail "no 32x32 icon"
# The count of differing pixels: ImageMagick 7 prints the normalised figure after it.
differ() { compare -channel RGBA -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
[ "$(differ "$source/res/pom.ico" "$small")" = 0 ] || fail "the 32x32 icon is not res/pom.ico, transparency included"
for size in 64 128 256; do
  icon=$icons/${size}x${size}/apps/pom.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is $(identify -format '%wx%h' "$icon")"
  # Each pixel of the icon, repeated into a square block, transparency included.
  convert "$source/res/pom.ico" -scale "${size}x${size}" "$stage/expected.png"
  [ "$(differ "$stage/expected.png" "$icon")" = 0 ] || fail "the ${size}x${size} icon is not res/pom.ico in square blocks, transparency included"
  rm "$stage/expected.png"
done

# Where po.x goes: the entry's Exec line, run as a desktop runs it (from the home folder), and the
# program from a shell, on a private X server. Each waits for the file the program writes at its
# start, then looks where the program runs.
Xvfb -displayfd 3 -screen 0 320x240x24 -noreset -nolisten tcp 3>"$stage/display" >"$stage/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  grep -q . "$stage/display" 2>/dev/null && break
  sleep 0.1
done
grep -q . "$stage/display" || fail "Xvfb did not start: $(cat "$stage/xvfb.log")"
display=:$(head -n 1 "$stage/display")
home=$stage/home
shell_dir=$stage/shell
runtime=$stage/runtime
mkdir -p "$runtime" && chmod 700 "$runtime"
# What starts the program, the XDG_CONFIG_HOME it is given ("-" for none), where po.x must be.
cases=(
  "$(value Exec)|-|$home/.config/pom"
  "$(value Exec)|$stage/config|$stage/config/pom"
  "$(value Exec)|config|$home/.config/pom"
  "$program|-|$shell_dir"
)
for row in "${cases[@]}"; do
  IFS='|' read -r command config expected <<<"$row"
  rm -rf "$home" "$shell_dir" "$stage/config"
  mkdir -p "$home" "$shell_dir"
  from=$home
  [ "$command" = "$program" ] && from=$shell_dir
  env=(HOME="$home" PATH=/usr/bin:/bin DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=dummy)
  [ "$config" = - ] || env+=(XDG_CONFIG_HOME="$config")
  (cd "$from" && exec env -i "${env[@]}" "$command") >"$stage/run.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    [ -e "$expected/po.x" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -e "$expected/po.x" ] || fail "$command with XDG_CONFIG_HOME $config: no po.x in $expected; $(cat "$stage/run.log")"
  [ "$(readlink "/proc/$pid/cwd")" = "$expected" ] || fail "$command runs in $(readlink "/proc/$pid/cwd"), not $expected"
  others=$(find "$stage" -name po.x ! -path "$expected/po.x")
  [ -z "$others" ] || fail "$command with XDG_CONFIG_HOME $config also wrote $others"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
done

# The README's uninstall.
xargs rm -- <"$manifest"
left=$(find "$root" -type f)
[ -z "$left" ] || fail "left after the uninstall: $left"
echo "installed into $root and removed again"
