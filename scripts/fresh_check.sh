#!/usr/bin/env bash
# Checks the quick start on a fresh machine: makes a minimal Debian root of the release asked for
# (12, bookworm, by default; 13, trixie; testing; or unstable, sid) with debootstrap from the
# mirror this machine's apt sources name, copies a clean clone of this repository's HEAD into it
# and runs the two README commands there with no display: the run command must build and leave
# its preview, the test command must pass. It does so as root, and as an ordinary user who has
# sudo (each in a root of its own), or only as the one named. The user's commands must leave
# nothing in the user's home that the user does not own. Prints the time of each step and, at the
# end, the figures of each account.
# Needs root and debootstrap; the roots are made under $TMPDIR (default /var/tmp) and removed after.
#   bash scripts/fresh_check.sh [bookworm|trixie|testing|sid] [root|user]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
usage="usage: bash scripts/fresh_check.sh [bookworm|trixie|testing|sid] [root|user]"
release=${1:-bookworm}
case $release in
  bookworm | trixie | testing | sid) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
case ${2:-both} in
  root | user) accounts=("$2") ;;
  both) accounts=(root user) ;;
  *) echo "$usage" >&2; exit 2 ;;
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
. scripts/debian_root.sh
trap 'status=$?; clean_roots; exit $status' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

require_mirror
commit=$(git rev-parse HEAD)
# The ordinary user of the roots, with sudo for the package manager.
user=pom
figures=()

fail() {
  echo "fresh_check: $*" >&2
  exit 1
}

# Seconds since the step began.
seconds() { awk -v ns=$(( $(date +%s%N) - step_start )) 'BEGIN { printf "%.0f", ns / 1e9 }'; }

check_as() {
  local account=$1 fs=$work/root-$1 home dir
  if [ "$account" = root ]; then home=/root; else home=/home/$user; fi
  dir=$home/pom

  begin "[$account] debootstrap --variant=minbase $release from $source_mirror"
  debootstrap --variant=minbase "$release" "$fs" "$source_mirror" >"$work/debootstrap-$account.log" 2>&1 || {
    tail -n 30 "$work/debootstrap-$account.log" >&2
    exit 1
  }
  took
  local t_debootstrap
  t_debootstrap=$(seconds)

  begin "[$account] mounts, network and apt set-up, clean clone of ${commit:0:7}"
  prepare_root "$fs" "$source_mirror" "$release"
  if [ "$account" = user ]; then
    # sudo comes first, as on a machine whose user may install packages.
    chroot "$fs" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      /bin/sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends sudo' \
      >"$work/sudo.log" 2>&1 || { tail -n 30 "$work/sudo.log" >&2; fail "sudo would not install"; }
    chroot "$fs" /usr/sbin/useradd --create-home --shell /bin/bash --user-group "$user"
    echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$fs/etc/sudoers.d/$user"
    chmod 0440 "$fs/etc/sudoers.d/$user"
  fi
  git clone --quiet --no-local "$repo" "$fs$dir"
  git -C "$fs$dir" checkout --quiet --detach "$commit"
  [ "$account" = root ] || chroot "$fs" /bin/chown -R "$user:$user" "$dir"
  took

  # A login-like environment without a display; only a proxy setting is passed on.
  inside() {
    local env=(HOME="$home" LANG=C.UTF-8 TERM=dumb) who=() v
    if [ "$account" = root ]; then
      env+=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
    else
      env+=(PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games USER="$user" LOGNAME="$user")
      who=(--userspec="$user:$user")
    fi
    for v in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
      [ -n "${!v:-}" ] && env+=("$v=${!v}")
    done
    chroot "${who[@]}" "$fs" /usr/bin/env -i "${env[@]}" /bin/bash -c "cd $dir && $1"
  }

  begin "[$account] bash scripts/run.sh (no DISPLAY)"
  inside "bash scripts/run.sh"
  local f
  for f in build/preview/pom.png build/preview/pom-sway.gif; do
    [ -s "$fs$dir/$f" ] || fail "the run command left no $f"
  done
  [ ! -e "$fs$dir/build/tests" ] || fail "the run command configured the tests"
  took
  local t_run
  t_run=$(seconds)

  begin "[$account] bash scripts/test.sh"
  inside "bash scripts/test.sh" 2>&1 | tee "$work/test-$account.log" ||
    fail "the test command failed as $account on $release"
  took
  local t_test passed
  t_test=$(seconds)
  passed=$(grep -E '^[0-9]+% tests passed' "$work/test-$account.log" | tail -n 1)

  if [ "$account" = user ]; then
    local foreign
    foreign=$(chroot "$fs" /usr/bin/find "$home" ! -user "$user" -print -quit)
    [ -z "$foreign" ] || fail "the user's commands left $foreign, which the user does not own"
  fi
  figures+=("$release as $account: debootstrap ${t_debootstrap} s, run command ${t_run} s, test command ${t_test} s; $passed")
}

for account in "${accounts[@]}"; do check_as "$account"; done

step_start=$total_start
echo "== fresh_check passed on $release (${commit:0:7})"
printf '   %s\n' "${figures[@]}"
took
