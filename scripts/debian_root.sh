# What the checks on fresh Debian roots share (sourced by fresh_check.sh and package_check.sh):
# the mirror, a root's mounts and apt settings, the clean-up, and the timing of the steps.
# The sourcing script sets `checker` (its name in messages) and `work` (its temporary folder)
# before calling these.

# The first Debian mirror the sources name that carries a release itself (not the security one);
# it carries the other releases too.
debian_mirror() {
  local f suites="bookworm|trixie|$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # One-line entries: deb [options] uri suite components.
    sed -E 's/\[[^]]*\]//' "$f" | awk -v s="^($suites)\$" '$1 == "deb" && $3 ~ s { print $2; exit }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas, separated by blank lines: URIs and Suites fields.
    awk -v s="[ \t]($suites)([ \t]|\$)" 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; ok = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
             if ($i ~ /^Suites:/ && $i ~ s) ok = 1
           }
           if (ok && uri != "") { print uri; exit } }' "$f"
  done | head -n 1
}

# Sets source_mirror, or ends the check when the sources name none.
require_mirror() {
  source_mirror=$(debian_mirror)
  if [ -z "$source_mirror" ]; then
    echo "$checker: no Debian mirror in /etc/apt/sources.list or /etc/apt/sources.list.d/." >&2
    exit 1
  fi
}

mounted=()
roots=()

# Mounts (the usual ones and any more given), name service, the machine's apt settings (a proxy,
# say) and the one mirror, for a root made by debootstrap.
#   prepare_root ROOT MIRROR RELEASE [MOUNT...]
prepare_root() {
  local fs=$1 source_mirror=$2 release=$3 m f
  shift 3
  roots+=("$fs")
  for m in /proc /sys /dev /dev/pts /dev/shm "$@"; do
    mkdir -p "$fs$m"
    mount --bind "$m" "$fs$m"
    mounted+=("$fs$m")
  done
  cp /etc/resolv.conf "$fs/etc/resolv.conf"
  # Only the settings no package owns: a package's file here would meet the same package in the
  # root and stop its install at a question about the changed file.
  for f in /etc/apt/apt.conf.d/*; do
    if [ -f "$f" ] && ! dpkg-query -S "$f" >/dev/null 2>&1; then cp "$f" "$fs/etc/apt/apt.conf.d/"; fi
  done
  echo "deb $source_mirror $release main" >"$fs/etc/apt/sources.list"
}

# Ends what still runs inside the roots (it would keep their mounts busy), unmounts and removes
# $work, never through a mount that is still there.
clean_roots() {
  local i pid fs r
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    fs=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
    for r in "${roots[@]}"; do
      [ "$fs" = "$r" ] && kill -KILL "$pid" 2>/dev/null || true
    done
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  if findmnt -rn -o TARGET | grep -q "^$work/"; then
    echo "$checker: mounts left under $work, not removing it." >&2
  else
    rm -rf --one-file-system "$work"
  fi
}

step_start=0
total_start=$(date +%s%N)
begin() {
  step_start=$(date +%s%N)
  echo "== $1"
}
took() { awk -v ns=$(( $(date +%s%N) - step_start )) 'BEGIN { printf "   took %.1f s\n", ns / 1e9 }'; }
