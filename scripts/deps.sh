#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose; uses sudo when not root.
#   deps.sh [run|test|bench|profile|fuzz]     # run by default
# run: build and run the toy. test: also what the tests drive, and the load that
# stress/loaded_ci.sh puts beside them. bench: also what the benchmarks measure beside and with.
# profile: also the tools of bench/run.sh --profile. fuzz: clang and its fuzzer run-time alone.
set -euo pipefail

purpose=${1:-run}
run=(g++ cmake make pkg-config qt6-base-dev qt6-base-private-dev libsdl2-dev libsndfile1-dev libxcb1-dev
     libxcb-shape0-dev libxcb-xinput-dev libfontconfig-dev fonts-ipafont-gothic qt6-translations-l10n xvfb
     imagemagick)
test=(libgtest-dev libbenchmark-dev xdotool icewm trayer x11-utils weston qt6-wayland fontconfig
      fonts-dejavu-core desktop-file-utils stress-ng pulseaudio pulseaudio-utils sox dbus-daemon dbus-bin
      xfwm4 xfce4-panel xfce4-sntray-plugin openbox lxpanel metacity fuse3 libfuse3-dev
      pipewire wireplumber pipewire-pulse)
bench=(oneko x11-utils)
profile=(strace linux-perf valgrind)
fuzz=(clang libclang-rt-14-dev cmake make)
case $purpose in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  bench) packages=("${run[@]}" "${test[@]}" "${bench[@]}") ;;
  profile) packages=("${run[@]}" "${test[@]}" "${bench[@]}" "${profile[@]}") ;;
  fuzz) packages=("${fuzz[@]}") ;;
  *) echo "usage: bash scripts/deps.sh [run|test|bench|profile|fuzz]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
