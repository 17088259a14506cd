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

# The first Debian mirror the sources name that carries a release itself (not the security one);
# it carries the other releases too.
mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # One-line entries: deb [options] uri suite components.
    sed -E 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && $3 ~ /^(bookworm|trixie)$/ { print $2; exit }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas, separated by blank lines: URIs and Suites fields.
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; ok = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
             if ($i ~ /^Suites:/ && $i ~ /[ \t](bookworm|trixie)([ \t]|$)/) ok = 1
           }
           if (ok && uri != "") { print uri; exit } }' "$f"
  done
}
source_mirror=$(mirror | head -n 1)
if [ -z "$source_mirror" ]; then
  echo "fresh_check: no Debian mirror in /etc/apt/sources.list or /etc/apt/sources.list.d/." >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/pom-fresh.XXXXXX")
fs=$work/root
mounted=()
cleanup() {
  local status=$? i pid
  # Whatever still runs inside the root (a server a failed test left) would keep its mounts busy.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$fs" ] && kill -KILL "$pid" 2>/dev/null || true
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  # Never remove through a mount that is still there.
  if findmnt -rn -o TARGET | grep -q "^$fs/"; then
    echo "fresh_check: mounts left under $fs, not removing it." >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step_start=0
begin() {
  step_start=$(date +%s%N)
  echo "== $1"
}
took() { awk -v ns=$(( $(date +%s%N) - step_start )) 'BEGIN { printf "   took %.1f s\n", ns / 1e9 }'; }
total_start=$(date +%s%N)

begin "debootstrap --variant=minbase $release from $source_mirror"
debootstrap --variant=minbase "$release" "$fs" "$source_mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2
  exit 1
}
took

begin "mounts, network and apt set-up, clean clone of $(git rev-parse --short HEAD)"
for m in /proc /sys /dev /dev/pts /dev/shm; do
  mkdir -p "$fs$m"
  mount --bind "$m" "$fs$m"
  mounted+=("$fs$m")
done
cp /etc/resolv.conf "$fs/etc/resolv.conf"
# The machine's apt settings (a proxy, say) reach the mirror from inside as they do from outside;
# the sources are the one mirror debootstrap used. Only the settings no package owns: a package's
# file here would meet the same package in the root and stop its install at a question.
for f in /etc/apt/apt.conf.d/*; do
  if [ -f "$f" ] && ! dpkg-query -S "$f" >/dev/null 2>&1; then cp "$f" "$fs/etc/apt/apt.conf.d/"; fi
done
echo "deb $source_mirror $release main" >"$fs/etc/apt/sources.list"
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
