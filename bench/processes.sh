# The bench scripts' way of waiting for what they start, ending it and reading its CPU time
# (sourced). A process this script started and has not ended yet (a pid once waited for may belong
# to someone else by now) ends politely, then for sure, as oneko's TERM handler can hang inside Xlib.
running() { local state; state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null); [ -n "$state" ] && [ "$state" != Z ]; }
end_process() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 40); do
    running "$1" || break
    sleep 0.05
  done
  running "$1" && kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
}
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local tries=$(($1 * 20))
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $*" >&2
  return 1
}
# Run time of every thread of the processes, in ns.
cpu_ns() {
  local total=0 pid f t
  for pid in "$@"; do
    for f in /proc/"$pid"/task/*/schedstat; do
      t=$(awk '{print $1}' "$f" 2>/dev/null || echo 0)
      total=$((total + ${t:-0}))
    done
  done
  echo "$total"
}
