#!/usr/bin/env bash
# Checks the quick start on a fresh machine: makes a minimal Debian root of the release asked for
# (12, bookworm, by default; or 13, trixie) with debootstrap from the mirror this machine's apt
# sources name, copies a clean clone of this repository's HEAD into it and runs, as root with no
# display, the two README commands there: the run command must build and leave its preview, the
# test command must pass. Prints the time of each step.
# Needs root and debootstrap; the root is made under $TMPDIR (default /var/tmp) and removed after.
#   bash scripts/fresh_check.sh [bookworm|trixie]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
release=${1:-bookworm}
case $release in
  bookworm | trixie) ;;
  *) echo "usage: bash scripts/fresh_check.sh [bookworm|trixie]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh_check: needs root (debootstrap, chroot, mounts)." >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  echo "fresh_check: debootstrap is missing (apt-get install debootstrap)." >&2
  exit 1
fi

checker=fresh_check
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pom-fresh.XXXXXX")
fs=$work/root
. scripts/debian_root.sh
trap 'status=$?; clean_roots; exit $status' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

require_mirror

begin "debootstrap --variant=minbase $release from $source_mirror"
debootstrap --variant=minbase "$release" "$fs" "$source_mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2
  exit 1
}
took

begin "mounts, network and apt set-up, clean clone of $(git rev-parse --short HEAD)"
prepare_root "$fs" "$source_mirror" "$release"
git clone --quiet --no-local "$repo" "$fs/srv/pom"
git -C "$fs/srv/pom" checkout --quiet --detach "$(git rev-parse HEAD)"
took

# A login-like environment without a display; only a proxy setting is passed on.
inside() {
  local env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb)
  local v
  for v in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [ -n "${!v:-}" ] && env+=("$v=${!v}")
  done
  chroot "$fs" /usr/bin/env -i "${env[@]}" /bin/bash -c "cd /srv/pom && $1"
}

begin "bash scripts/run.sh (no DISPLAY)"
inside "bash scripts/run.sh"
for f in build/preview/pom.png build/preview/pom-sway.gif; do
  if [ ! -s "$fs/srv/pom/$f" ]; then
    echo "fresh_check: the run command left no $f" >&2
    exit 1
  fi
done
if [ -e "$fs/srv/pom/build/tests" ]; then
  echo "fresh_check: the run command configured the tests" >&2
  exit 1
fi
took

begin "bash scripts/test.sh"
inside "bash scripts/test.sh"
took

step_start=$total_start
echo "== fresh_check passed on $release"
took
