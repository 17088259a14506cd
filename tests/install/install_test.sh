#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR puts in place the program, a valid desktop entry that
# starts it and names its icon, and the icon in the hicolor theme made from res/pom.ico with
# crisp pixels and its transparency (every channel compared); the README's uninstall then
# removes every file it put there.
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
cleanup() {
  if [ -n "$saved" ]; then mv "$saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$stage"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR=$stage cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root=$stage$prefix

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

entry=$root/share/applications/pom.desktop
[ -f "$entry" ] || fail "no desktop entry at $prefix/share/applications/pom.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
else
  echo "desktop-file-validate is missing (package desktop-file-utils): the entry is not validated"
fi
value() { grep -F -m 1 "$1=" "$entry" | sed "s/^[^=]*=//"; }
for key in Name 'Name[ja]' Comment 'Comment[ja]'; do
  grep -q -F "$key=" "$entry" && [ -n "$(value "$key")" ] || fail "the entry has no $key"
done
[ "$(value Exec)" = "$prefix/$bindir/pom" ] || fail "Exec is $(value Exec), not $prefix/$bindir/pom"
[ "$(value Icon)" = pom ] || fail "Icon is $(value Icon)"
[ "$(value Terminal)" = false ] || fail "Terminal is $(value Terminal)"
[[ $(value Categories) == *Game\;* ]] || fail "Categories are $(value Categories)"

icons=$root/share/icons/hicolor
small=$icons/32x32/apps/pom.png
[ -f "$small" ] || fail "no 32x32 icon"
[ "$(compare -channel RGBA -metric AE "$source/res/pom.ico" "$small" null: 2>&1)" = 0 ] || fail "the 32x32 icon is not res/pom.ico, transparency included"
for size in 64 128 256; do
  icon=$icons/${size}x${size}/apps/pom.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is $(identify -format '%wx%h' "$icon")"
  # Each pixel of the icon, repeated into a square block, transparency included.
  convert "$source/res/pom.ico" -scale "${size}x${size}" "$stage/expected.png"
  [ "$(compare -channel RGBA -metric AE "$stage/expected.png" "$icon" null: 2>&1)" = 0 ] || fail "the ${size}x${size} icon is not res/pom.ico in square blocks, transparency included"
  rm "$stage/expected.png"
done

# The README's uninstall; the manifest names the files where they belong, without the DESTDIR.
sed "s|^|$stage|" "$manifest" | xargs rm --
left=$(find "$stage" -type f)
[ -z "$left" ] || fail "left after the uninstall: $left"
echo "installed into $root and removed again"
