#!/usr/bin/env bash
# Checks the Debian package on a fresh machine of a release: makes a minimal root of it with
# debootstrap from the mirror this machine's apt sources name, and a second, untouched copy of
# that root. In the first it makes the package from a clean clone of this repository's HEAD
# (scripts/package.sh), of which lintian --pedantic must say nothing. In the second:
# `apt install --no-install-recommends ./pom_*.deb` must pull in what it needs; the desktop
# entry's Exec line, run as a desktop runs it on a virtual X server (run here, its socket shared
# with the root), must start the program in ~/.config/pom and show its creature, its icon in a
# tray (wmsystemtray) and its menu, and the menu's Exit must end it; with the Recommends
# installed and a session bus (this machine's dbus-daemon, its socket in the root), the entry's
# actions with the program stopped must do nothing (Exit) or start it in the same folder and do
# what they say (Show, Settings); and `apt purge pom` must leave none of its files behind. Prints the time of
# each step and what lintian says; leaves the package and a screenshot in build-package/RELEASE/
# (or $POM_PACKAGE_CHECK_OUT/RELEASE/).
# Needs root, debootstrap, Xvfb, wmsystemtray, xdotool, xwininfo, xprop, import, dbus-daemon and
# dbus-send here; the roots are made under $TMPDIR (default /var/tmp) and removed after.
#   bash scripts/package_check.sh bookworm|trixie
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
release=${1:-}
case $release in
  bookworm | trixie) ;;
  *) echo "usage: bash scripts/package_check.sh bookworm|trixie" >&2; exit 2 ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  echo "package_check: needs root (debootstrap, chroot, mounts)." >&2
  exit 1
fi
for c in debootstrap Xvfb wmsystemtray xdotool xwininfo xprop import dbus-daemon dbus-send; do
  command -v "$c" >/dev/null || { echo "package_check: $c is missing (bash scripts/deps.sh test)." >&2; exit 1; }
done

out=${POM_PACKAGE_CHECK_OUT:-$repo/build-package}/$release
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pom-package.XXXXXX")
builder=$work/build-root
fresh=$work/fresh-root
checker=package_check
. scripts/debian_root.sh
started=()
cleanup() {
  local status=$? pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  clean_roots
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

require_mirror

fail() {
  echo "package_check: $*" >&2
  exit 1
}

# The roots share this machine's X server sockets: the program runs on a virtual server from here.
prepare() { prepare_root "$1" "$source_mirror" "$release" /tmp/.X11-unix; }

# A login-like environment without a display; only a proxy setting and the build's jobs are passed on.
inside() {
  local fs=$1
  shift
  local env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb
             DEBIAN_FRONTEND=noninteractive)
  local v
  for v in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY POM_JOBS; do
    [ -n "${!v:-}" ] && env+=("$v=${!v}")
  done
  chroot "$fs" /usr/bin/env -i "${env[@]}" "$@"
}

begin "debootstrap --variant=minbase $release from $source_mirror, and an untouched copy"
debootstrap --variant=minbase "$release" "$builder" "$source_mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2
  exit 1
}
cp -a "$builder" "$fresh"
took

begin "the package made in the first root from a clean clone of $(git rev-parse --short HEAD)"
prepare "$builder"
git clone --quiet --no-local "$repo" "$builder/srv/pom"
git -C "$builder/srv/pom" checkout --quiet --detach "$(git rev-parse HEAD)"
inside "$builder" bash -c "cd /srv/pom && bash scripts/package.sh" >"$work/package.log" 2>&1 || {
  grep -E -A3 '^(dpkg: error|E: )' "$work/package.log" >&2 || true
  tail -n 40 "$work/package.log" >&2
  fail "scripts/package.sh failed in the $release root"
}
deb=$(ls "$builder"/srv/pom/build-package/pom_*.deb)
rm -f "$out"/pom_*.deb
cp "$deb" "$out/"
deb=$out/$(basename "$deb")
echo "   lintian --pedantic ($(inside "$builder" lintian --version)):"
grep -E '^[EWIPXON]: ' "$work/package.log" | sed 's/^/     /' || echo "     nothing"
# Clean, pedantic tags included: only what an override keeps, with its reason.
if grep -qE '^[EWIPX]: ' "$work/package.log"; then fail "lintian is not silent on the package"; fi
echo "   appstreamcli validate ($(inside "$builder" appstreamcli --version)):"
grep -E '^appstreamcli: [^ ]' "$work/package.log" | sed 's/^appstreamcli: /     /'
echo "   $(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "   Depends: $(dpkg-deb -f "$deb" Depends)"
took

begin "apt install ./$(basename "$deb") in the untouched root"
prepare "$fresh"
mkdir -p "$fresh/srv"
cp "$deb" "$fresh/srv/"
# What is there before, outside the folders that the package manager and the run change anyway.
listing() {
  (cd "$fresh" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./srv \
    -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./run \) -prune \
    -o -print | sort)
}
before=$work/before.txt
inside "$fresh" apt-get update -q >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get update"; }
listing >"$before"
packages_before=$(inside "$fresh" dpkg-query -W -f='${Package}\n' | wc -l)
inside "$fresh" apt-get install -y -q --no-install-recommends "/srv/$(basename "$deb")" >>"$work/install.log" 2>&1 || {
  tail -n 30 "$work/install.log" >&2
  fail "apt could not install the package"
}
packages_after=$(inside "$fresh" dpkg-query -W -f='${Package}\n' | wc -l)
# The libraries the program opens only at the first sound came with it.
libraries=$(inside "$fresh" ldconfig -p | awk '{ print $1 }')
for soname in $(grep -ho 'kLibraryName = "[^"]*"' platform/sdl/*.cpp | cut -d'"' -f2); do
  grep -qx "$soname" <<<"$libraries" || fail "no $soname in the root after the install"
done
echo "   pom and $((packages_after - packages_before - 1)) packages it needs"
took

begin "the menu's Exec line on a virtual X server with a tray: creature, po.x, icon, menu, Exit"
display=""
for n in $(seq 140 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -noreset -screen 0 640x480x24 >"$work/xvfb.log" 2>&1 &
  started+=($!)
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "${started[-1]}" 2>/dev/null; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || fail "no virtual X server would start"
export DISPLAY=$display
wmsystemtray --non-wmaker --bgcolor black --geometry -0+0 >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 100); do
  xwininfo -root -tree | grep -q '"wmsystemtray0"' && break
  sleep 0.1
done
# The user's home is under /tmp, which the look for leftovers leaves out: a package never removes
# what a program wrote in a home folder.
mkdir -p "$fresh/tmp/run/rt" "$fresh/tmp/run/home"
chmod 700 "$fresh/tmp/run/rt"
entry=$fresh/usr/share/applications/org.pom.Pom.desktop
# The Exec line of the entry's group, or of an action's ([Desktop Action NAME]).
exec_line() {
  awk -v group="[${1:-Desktop Entry}]" '/^\[/ { here = ($0 == group) } here && /^Exec=/ { sub(/^Exec=/, ""); print; exit }' "$entry"
}
settings=/tmp/run/home/.config/pom
# What a desktop gives the programs it starts, and how it starts the entry's command lines: from
# the home folder.
desktop=(/usr/bin/env -i HOME=/tmp/run/home PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display"
         XDG_RUNTIME_DIR=/tmp/run/rt SDL_AUDIODRIVER=dummy)
# Started straight, so that its number is the program's.
chroot "$fresh" "${desktop[@]}" /bin/sh -c "cd /tmp/run/home && exec $(exec_line)" >"$work/pom.log" 2>&1 &
program=$!
started+=("$program")
# Whether a process runs; one that ended stays a zombie until waited for.
alive() { [ -e "/proc/$1" ] && ! grep -qE '^[0-9]+ \(.*\) Z' "/proc/$1/stat"; }
running() { alive "$program"; }
# Waits up to 10 s for a condition, polling, while the program runs.
wait_for() {
  local i
  for i in $(seq 100); do
    eval "$1" && return 0
    running || { cat "$work/pom.log" >&2; fail "the program ended: $2"; }
    sleep 0.1
  done
  fail "$2"
}
creature() { xdotool search --onlyvisible --pid "$program" --name '^Pom$' 2>/dev/null | head -n 1; }
wait_for '[ -n "$(creature)" ]' "no creature window"
# The settings folder made, and the program running in it.
wait_for '[ -e "$fresh$settings/po.x" ]' "no po.x in $settings"
[ "$(readlink "/proc/$program/cwd")" = "$fresh$settings" ] || fail "the program runs in $(readlink "/proc/$program/cwd")"
[ ! -e "$fresh/tmp/run/home/po.x" ] || fail "the program wrote po.x into the home folder"
echo "   $(exec_line): the program runs in $settings"
# The icon: a window of the program that the tray took in (its parent is not the root).
embedded() {
  local w
  for w in $(xdotool search --pid "$program" 2>/dev/null); do
    xwininfo -id "$w" -tree 2>/dev/null | grep -q 'Parent window id: .*(the root window)' || { echo "$w"; return 0; }
  done
  return 1
}
wait_for 'embedded >/dev/null' "no icon in the tray"
visible() { xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l; }
shown=$(visible)
# The creature sways and dodges: a right click may miss it, so it is tried again at where it is now.
opened=no
for attempt in $(seq 10); do
  eval "$(xdotool getwindowgeometry --shell "$(creature)")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  for _ in $(seq 20); do
    [ "$(visible)" -gt "$shown" ] && opened=yes && break
    sleep 0.1
  done
  [ $opened = yes ] && break
done
[ $opened = yes ] || fail "the right click opened no menu"
import -window root "$out/check-$release.png"
echo "   menu open: $out/check-$release.png"
# Exit by its mnemonic, again until the menu has the keyboard.
for attempt in $(seq 20); do
  xdotool key x
  for _ in $(seq 10); do
    running || break 2
    sleep 0.1
  done
done
if running; then fail "Exit did not end the program"; fi
wait "$program" || fail "the program ended with status $?"
took

begin "the Recommends, and the entry's actions with the program stopped, on a session bus"
recommends=$(dpkg-deb -f "$deb" Recommends | sed -E 's/\([^)]*\)//g; s/,/ /g')
inside "$fresh" apt-get install -y -q $recommends >>"$work/install.log" 2>&1 || {
  tail -n 30 "$work/install.log" >&2
  fail "apt could not install the Recommends: $recommends"
}
echo "   installed $recommends"
# A session bus of this machine's, its socket inside the root.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$fresh/tmp/run/bus" >"$work/bus.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do
  [ -S "$fresh/tmp/run/bus" ] && break
  sleep 0.1
done
[ -S "$fresh/tmp/run/bus" ] || fail "no session bus: $(cat "$work/bus.log")"
desktop+=(DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/run/bus)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$fresh/tmp/run/bus"
on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "org.freedesktop.DBus.$1" \
    string:org.pom.Pom 2>/dev/null
}
# Runs an action as a dock does and waits for it to end; the program it starts is found on the bus.
action() {
  local status=0
  timeout 60 chroot "$fresh" "${desktop[@]}" /bin/sh -c "cd /tmp/run/home && exec $(exec_line "Desktop Action $1")" \
    >>"$work/actions.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$work/actions.log" >&2; fail "the action $1 ended with status $status"; }
}
# A window of the program with the role of a dialog template's window.
has_role() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\"" && return 0
  done
  return 1
}
rm -rf "$fresh$settings"
action Exit
[ ! -e "$fresh$settings" ] || fail "Exit with the program stopped made $settings"
on_bus NameHasOwner | grep -q 'boolean false' || fail "Exit with the program stopped: the name is held"
[ -z "$(xdotool search --name '^Pom$' 2>/dev/null)" ] || fail "Exit with the program stopped started the program"
echo "   Exit: nothing started"
for name in Show Settings; do
  action "$name"
  program=$(on_bus GetConnectionUnixProcessID | awk '$1 == "uint32" { print $2 }')
  [ -n "$program" ] && running || fail "$name started no program that holds the name"
  case $name in
    Show) wait_for '[ -n "$(creature)" ]' "Show: no creature window" ;;
    Settings) wait_for 'has_role pom-dialog-130' "Settings: no settings dialog" ;;
  esac
  [ "$(readlink "/proc/$program/cwd")" = "$fresh$settings" ] ||
    fail "$name: the program runs in $(readlink "/proc/$program/cwd")"
  echo "   $name: the program started in $settings and did it"
  # Ended by the entry's Exit; with the settings dialog open, Exit waits for it, so that program
  # is ended by a signal.
  if [ "$name" = Settings ]; then kill "$program"; else action Exit; fi
  for _ in $(seq 100); do
    alive "$program" || break
    sleep 0.1
  done
  if alive "$program"; then fail "$name: the program did not end"; fi
done
took

begin "apt purge pom"
files=$(inside "$fresh" dpkg-query -L pom)
inside "$fresh" apt-get purge -y -q pom >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt purge pom"; }
status=$(inside "$fresh" dpkg-query -W -f='${db:Status-Abbrev}' pom 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = "un " ] || fail "dpkg still knows pom: $status"
for f in $files; do
  [ -f "$fresh$f" ] && fail "left after the purge: $f"
done
# Nothing named after it anywhere, beyond what was there before the install.
left=$(comm -13 <(grep -i pom "$before") <(listing | grep -i pom))
[ -z "$left" ] || fail "left after the purge: $left"
took

step_start=$total_start
echo "== package_check $release passed"
took
