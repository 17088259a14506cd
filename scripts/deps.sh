#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose; uses sudo when not root.
#   deps.sh [run|test|bench|profile|fuzz|package]     # run by default
# run: build and run the toy. test: also what the tests drive, the load that
# stress/loaded_ci.sh puts beside them, and the package tools (the package is tested too).
# bench: also what the benchmarks measure beside and with. profile: also the tools of
# bench/run.sh --profile. fuzz: clang and its fuzzer run-time alone. package: also what
# scripts/package.sh makes and checks the Debian package with.
set -euo pipefail

purpose=${1:-run}
run=(g++ cmake make pkg-config qt6-base-dev qt6-base-private-dev libsdl2-dev libsndfile1-dev libxcb1-dev
     libxcb-shape0-dev libxcb-xinput-dev libxcb-randr0-dev libfontconfig-dev fonts-ipafont-gothic qt6-translations-l10n xvfb
     imagemagick)
test=(libgtest-dev libbenchmark-dev xdotool icewm wmsystemtray xfonts-base x11-utils weston qt6-wayland fontconfig
      fonts-dejavu-core desktop-file-utils stress-ng pulseaudio pulseaudio-utils sox dbus-daemon dbus-bin libdbus-1-dev
      xfwm4 xfce4-panel xfce4-sntray-plugin openbox lxpanel metacity kwin-x11 mutter marco
      mate-settings-daemon-common muffin cinnamon-settings-daemon fluxbox fuse3 libfuse3-dev libpulse-dev
      pipewire wireplumber pipewire-pulse sway grim xwayland x11-xserver-utils
      kwin-wayland libxcb-xtest0-dev)
bench=(oneko x11-utils xpenguins xteddy linux-perf plasma-desktop mate-panel)
profile=(strace valgrind)
fuzz=(clang libclang-rt-dev cmake make)
package=(dpkg-dev file lintian appstream)

# What differs between the Debian releases the quick start is made for: 12 (bookworm), 13
# (trixie), testing and unstable (sid). Only Debian 12 has xfce4-sntray-plugin.
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
if [ "$release" != bookworm ]; then
  kept=()
  for p in "${test[@]}"; do [ "$p" = xfce4-sntray-plugin ] || kept+=("$p"); done
  test=("${kept[@]}")
fi

case $purpose in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}" "${package[@]}") ;;
  bench) packages=("${run[@]}" "${test[@]}" "${package[@]}" "${bench[@]}") ;;
  profile) packages=("${run[@]}" "${test[@]}" "${package[@]}" "${bench[@]}" "${profile[@]}") ;;
  fuzz) packages=("${fuzz[@]}") ;;
  package) packages=("${run[@]}" "${package[@]}") ;;
  *) echo "usage: bash scripts/deps.sh [run|test|bench|profile|fuzz|package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# Another program (an update in the background, a second install) may hold the package manager's
# locks: wait for them, up to ten minutes, rather than fail.
apt_get() {
  local deadline=$((SECONDS + 600)) log status
  log=$(mktemp)
  while true; do
    status=0
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1 | tee "$log" || status=$?
    [ "$status" -eq 0 ] && break
    if ! grep -qE 'Could not get lock|Unable to lock|is held by process|Unable to acquire' "$log" ||
       [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$log"
      return 1
    fi
    echo "deps: the package manager is busy; waiting for it."
    sleep 5
  done
  rm -f "$log"
}
apt_get update -q
# A configuration file that is there already (copied from another machine into a fresh root, say)
# is kept, rather than asked about with nobody to answer, which fails the install.
apt_get install -y -q --no-install-recommends -o Dpkg::Options::=--force-confdef \
  -o Dpkg::Options::=--force-confold "${missing[@]}"
