#!/usr/bin/env bash
# Makes the Debian package of the program for the Debian release this machine runs (the toolkit's
# version differs between releases, so each needs its own): builds into build-package/ (or
# $POM_PACKAGE_BUILD_DIR) with Debian's build flags for /usr, the program in /usr/games, packs it
# with CPack, checks its AppStream metadata and shows all that lintian says, pedantic tags
# included; lintian's errors fail it. Prints the package's path last. POM_JOBS sets the build's
# jobs; DEBFULLNAME and DEBEMAIL, when both are set, name the maintainer.
#   package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
dir=${POM_PACKAGE_BUILD_DIR:-build-package}
jobs=${POM_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian's hardening, all of it: the program is started by the desktop, not linked by others.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
maintainer=(-UPOM_MAINTAINER)
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then maintainer=(-DPOM_MAINTAINER="$DEBFULLNAME <$DEBEMAIL>"); fi
# Given each time, as the environment's flags count only when the folder is new.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
      -DPOM_BUILD_TESTS=OFF -DPOM_BUILD_BENCH=OFF "${maintainer[@]}" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$jobs"
# What software centres read, as the package installs it; without the network its addresses are not
# fetched.
appstreamcli validate --no-net res/org.pom.Pom.metainfo.xml 2>&1 | sed 's/^/appstreamcli: /' ||
  { echo "package: the AppStream metadata is not valid" >&2; exit 1; }
rm -f "$dir"/pom_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/pom_*.deb)
# Errors fail the package; every other tag is shown, and what the overrides keep with their reasons.
lintian --pedantic --display-info --show-overrides --fail-on error "$deb" || { echo "package: lintian found errors in $deb" >&2; exit 1; }
realpath "$deb"
