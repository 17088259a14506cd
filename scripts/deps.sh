#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose: "run" (build and run the toy) or
# "test" (also what the tests drive, and the load that stress/loaded_ci.sh puts beside them). Uses
# sudo when not root.
set -euo pipefail

purpose=${1:-run}
packages=(g++ cmake make pkg-config qt6-base-dev libsdl2-dev libsndfile1-dev libxcb1-dev libxcb-shape0-dev
          libfontconfig-dev fonts-ipafont-gothic qt6-translations-l10n xvfb imagemagick)
if [ "$purpose" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev xdotool icewm trayer x11-utils weston qt6-wayland fontconfig
             fonts-dejavu-core desktop-file-utils stress-ng pulseaudio pulseaudio-utils sox dbus-daemon dbus-bin
             xfwm4 xfce4-panel xfce4-sntray-plugin openbox lxpanel metacity)
fi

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
