#!/usr/bin/env bash
# CPack makes the Debian package from the build's install rules for /usr: the program, the desktop
# entry with its actions, the theme icons, the manual page, the copyright and the changelog, and
# nothing outside /usr; its Depends name the libraries the program links, those it opens at run
# time, the font, the toolkit's translations and dbus-send; lintian finds no error in it.
# Usage: package_test.sh <build-dir> <source-dir>
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$out" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$out"/pom_*.deb)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Package)" = pom ] || fail "the package is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), the project's $version"
[ "$(basename "$deb")" = "pom_${version}_$(dpkg --print-architecture).deb" ] || fail "named $(basename "$deb")"

# Paths inside the package, relative to the folder it is unpacked in (the install prefix is usr).
root=$out/root
program=usr/bin/pom
entry=usr/share/applications/pom.desktop
docs=usr/share/doc/pom
manual=usr/share/man/man6/pom.6.gz
dpkg-deb -x "$deb" "$root"
for f in "$program" "$entry" "$manual" "$docs/copyright" "$docs/changelog.gz" \
         usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/pom.png; do
  [ -f "$root/$f" ] || fail "no $f in the package"
done
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "outside usr: $outside"
grep -qx "Exec=/$program" "$root/$entry" || fail "the entry does not start $program"
grep -qx 'Actions=Show;Settings;Exit;' "$root/$entry" || fail "the entry has no actions"
file "$root/$program" | grep -q ', stripped' || fail "the program is not stripped"
changelog=$(zcat "$root/$docs/changelog.gz" | head -n 1)
[[ $changelog == "pom ($version) "* ]] || fail "the changelog starts: $changelog"
zcat "$root/$manual" | grep -q '^\.TH POM 6' || fail "the manual page has no title line"

# Each name of Depends, without its version.
depends=$(dpkg-deb -f "$deb" Depends)
names=" $(echo "$depends" | sed -E 's/\([^)]*\)//g; s/[ ,|]+/ /g') "
for p in libsdl2-2.0-0 libsndfile1 fonts-ipafont-gothic qt6-translations-l10n dbus-bin libxcb1 libxcb-shape0 \
         libxcb-xinput0 libfontconfig1; do
  [[ $names == *" $p "* ]] || fail "Depends lacks $p: $depends"
done
# shlibdeps: the toolkit's libraries under this release's names (t64 on later ones).
for lib in Core Gui Widgets DBus; do
  [[ $names =~ " libqt6${lib,,}6"(t64)?" " ]] || fail "Depends lacks the toolkit's $lib library: $depends"
done
# The libraries the sound output opens at run time come from packages that Depends names.
for soname in $(grep -ho 'kLibraryName = "[^"]*"' "$source"/platform/sdl/*.cpp | cut -d'"' -f2); do
  # awk reads on to the end: leaving early would break ldconfig's pipe.
  path=$(ldconfig -p | awk -v n="$soname" '$1 == n && !p { p = $NF } END { print p }')
  [ -n "$path" ] || fail "$soname is not installed here"
  owner=$(dpkg-query -S "$(readlink -f "$path")" | cut -d: -f1)
  [[ $names == *" $owner "* ]] || fail "$soname comes from $owner, which Depends lacks: $depends"
done
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
  lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian found errors"
else
  echo "lintian is missing (package lintian): the package is not checked by it"
fi
echo "made $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $depends"
