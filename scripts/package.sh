#!/usr/bin/env bash
# Makes the Debian package of the program for the Debian release this machine runs (the toolkit's
# version differs between releases, so each needs its own): builds into build-package/ (or
# $POM_PACKAGE_BUILD_DIR) with Debian's build flags for /usr, packs it with CPack, and shows
# what lintian says. Prints the package's path last. POM_JOBS sets the build's jobs.
#   package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
dir=${POM_PACKAGE_BUILD_DIR:-build-package}
jobs=${POM_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian's hardening, all of it: the program is started by the desktop, not linked by others.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given each time, as the environment's flags count only when the folder is new.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DPOM_BUILD_TESTS=OFF -DPOM_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$jobs"
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/pom_*.deb)
# Errors fail the package; warnings are shown.
lintian --fail-on error "$deb" || { echo "package: lintian found errors in $deb" >&2; exit 1; }
realpath "$deb"
