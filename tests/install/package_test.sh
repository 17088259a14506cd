#!/usr/bin/env bash
# scripts/package.sh makes the Debian package (here into a folder of this build): the program in
# /usr/games, the desktop entry with its actions and the launcher they run, the AppStream
# metadata, the theme icons, the manual page, the copyright and the Debian changelog, and nothing
# outside /usr; its version carries a Debian revision that names this release; its section is
# games; its Depends name the libraries the program links, those it opens at run time and a
# Japanese font, its Recommends the toolkit's translations and dbus-send; lintian finds no error
# in it.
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

made=$build/package
POM_PACKAGE_BUILD_DIR=$made POM_JOBS=${POM_JOBS:-2} bash "$source/scripts/package.sh" >"$out/package.log" 2>&1 ||
  { cat "$out/package.log" >&2; fail "scripts/package.sh failed"; }
deb=$(tail -n 1 "$out/package.log")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$made/CMakeCache.txt")
revision=$(sed -n 's/^POM_DEBIAN_REVISION:STRING=//p' "$made/CMakeCache.txt")
# The release by its number (debNN), or by its codename where it has none (testing, sid).
release=$(. /etc/os-release && echo "${VERSION_ID:-${VERSION_CODENAME:-}}")
case $revision in
  "1~deb$release" | "1~$release") ;;
  *) fail "the Debian revision $revision does not name this release, $release" ;;
esac
[ "$(dpkg-deb -f "$deb" Package)" = pom ] || fail "the package is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-$revision" ] ||
  fail "version $(dpkg-deb -f "$deb" Version), not the project's $version with the revision $revision"
[ "$(basename "$deb")" = "pom_${version}-${revision}_$(dpkg --print-architecture).deb" ] || fail "named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section $(dpkg-deb -f "$deb" Section)"
[[ $(dpkg-deb -f "$deb" Description) == *"Japanese only"* ]] || fail "the description does not say the menu is Japanese"

# Paths inside the package, relative to the folder it is unpacked in (the install prefix is usr).
root=$out/root
program=usr/games/pom
entry=usr/share/applications/org.pom.Pom.desktop
launcher=usr/libexec/pom/launch
metainfo=usr/share/metainfo/org.pom.Pom.metainfo.xml
docs=usr/share/doc/pom
manual=usr/share/man/man6/pom.6.gz
dpkg-deb -x "$deb" "$root"
for f in "$program" "$entry" "$launcher" "$metainfo" "$manual" "$docs/copyright" "$docs/changelog.Debian.gz" \
         usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/pom.png; do
  [ -f "$root/$f" ] || fail "no $f in the package"
done
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "outside usr: $outside"
grep -qx "Exec=/$launcher" "$root/$entry" || fail "the entry does not run $launcher"
grep -qx 'Actions=Show;Settings;Exit;' "$root/$entry" || fail "the entry has no actions"
grep -qx "program='/$program'" "$root/$launcher" || fail "the launcher does not start /$program"
file "$root/$program" | grep -q ', stripped' || fail "the program is not stripped"
changelog=$(zcat "$root/$docs/changelog.Debian.gz" | head -n 1)
[[ $changelog == "pom ($version-$revision) "* ]] || fail "the changelog starts: $changelog"
zcat "$root/$manual" | grep -q '^\.TH POM 6' || fail "the manual page has no title line"

# Each name of a field, without its version.
names_of() { echo " $(dpkg-deb -f "$deb" "$1" | sed -E 's/\([^)]*\)//g; s/[ ,|]+/ /g') "; }
depends=$(dpkg-deb -f "$deb" Depends)
names=$(names_of Depends)
for p in libsdl2-2.0-0 libsndfile1 fonts-ipafont-gothic fonts-japanese-gothic libxcb1 libxcb-randr0 libxcb-shape0 \
         libxcb-xinput0 libfontconfig1; do
  [[ $names == *" $p "* ]] || fail "Depends lacks $p: $depends"
done
# The program runs without these: recommended, not required.
for p in qt6-translations-l10n dbus-bin; do
  [[ $names == *" $p "* ]] && fail "Depends names $p: $depends"
  [[ $(names_of Recommends) == *" $p "* ]] || fail "Recommends lacks $p: $(dpkg-deb -f "$deb" Recommends)"
done
# shlibdeps: the toolkit's libraries under this release's names (t64 on later ones).
for lib in Core Gui Widgets DBus; do
  [[ $names =~ " libqt6${lib,,}6"(t64)?" " ]] || fail "Depends lacks the toolkit's $lib library: $depends"
done
# The libraries the sound output opens at run time come from packages that Depends names.
for soname in $(grep -ho 'kLibraryName = "[^"]*"' "$source"/platform/sdl/*.cpp | cut -d'"' -f2); do
  # awk reads on to the end: leaving early would break ldconfig's pipe. By its full path: an
  # ordinary user's PATH has no /sbin.
  path=$(/sbin/ldconfig -p | awk -v n="$soname" '$1 == n && !p { p = $NF } END { print p }')
  [ -n "$path" ] || fail "$soname is not installed here"
  owner=$(dpkg-query -S "$(readlink -f "$path")" | cut -d: -f1)
  [[ $names == *" $owner "* ]] || fail "$soname comes from $owner, which Depends lacks: $depends"
done
# scripts/package.sh fails on lintian's errors; the rest of what it says is shown.
grep -E '^[EWIPXO]: ' "$out/package.log" || true
echo "made $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $depends"
