#!/usr/bin/env bash
# CPU of the running process with the dictation key's, the Voice Bar's and the safety net's
# long-running threads active and no dictation: the hold-tick poller (14 ms), the key reader
# (XInput2 thread, or the polled key map), the bar tracker (40 ms), the watchdog (0.5 s) and the
# system watch (2 s), over IDLE_SECONDS (60).
#   bash bench/gesture_threads_cpu.sh sim       --sim --serve (the sim keys, the sim bar window)
#   bash bench/gesture_threads_cpu.sh linux     --serve on a private Xvfb, the desktop loaded
#   bash bench/gesture_threads_cpu.sh polling   the same on an Xvfb without XInput2
#   bash bench/gesture_threads_cpu.sh windowed  the windows (the GTK bar panel) on a private Xvfb and
#                                               session bus, the tray item shown by a panel
#                                               (tests/desktop/tray_host.py); the web views' own
#                                               processes are not counted
# prints "gesture_threads_cpu_percent=.. mode=.. seconds=.. threads=.."
set -euo pipefail
mode=${1:-sim}
if [ "$mode" = windowed ] && [ -z "${KELVO_BENCH_IN_BUS:-}" ]; then
  KELVO_BENCH_IN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
seconds=${IDLE_SECONDS:-60}
bin=${KELVO_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/kelvo-flow}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.05; done
}
cpu_ticks() {
  local stat; stat=$(<"/proc/$1/stat"); stat=${stat##*) }
  local -a f=($stat); echo $((f[11] + f[12]))
}

args=(--sim --serve)
case "$mode" in
  sim) ;;
  linux | polling | windowed)
    xvfb_args=()
    [ "$mode" = polling ] && xvfb_args=(-extension XInputExtension)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "${xvfb_args[@]}" 3>"$work/display" 2>/dev/null &
    pids+=($!)
    wait_for 10 test -s "$work/display"
    export DISPLAY=":$(head -n 1 "$work/display")"
    args=(--serve)
    ;;
  *) echo "usage: bash bench/gesture_threads_cpu.sh [sim|linux|polling|windowed]" >&2; exit 2 ;;
esac

if [ "$mode" = windowed ]; then
  mkfifo "$work/host.in"
  : >"$work/host.out"
  /usr/bin/python3 "$(dirname "$0")/../tests/desktop/tray_host.py" "$work/host.in" >"$work/host.out" 2>&1 &
  pids+=($!)
  wait_for 10 grep -qx ready "$work/host.out"
  XDG_RUNTIME_DIR=$work XDG_DATA_HOME=$work/data "$bin" --log "$work/core.log" >"$work/out" 2>&1 &
  core=$!
  pids+=($core)
  wait_for 30 grep -q '^menu ' "$work/host.out"
  wait_for 10 grep -q '\[watch ' "$work/core.log"
else
  XDG_RUNTIME_DIR=$work XDG_DATA_HOME=$work/data "$bin" "${args[@]}" --port 0 --log "$work/core.log" >"$work/out" 2>&1 &
  core=$!
  pids+=($core)
  pattern='^Kelvo Flow page: (http://127\.0\.0\.1:[0-9]+)/#token=([A-Za-z0-9_-]+)$'
  wait_for 10 grep -Eq "$pattern" "$work/out"
  [[ $(grep -E "$pattern" "$work/out") =~ $pattern ]]
  base=${BASH_REMATCH[1]}
  printf 'Authorization: Bearer %s\n' "${BASH_REMATCH[2]}" >"$work/auth"
  if [ "$mode" != sim ]; then
    # The first desktop use loads the desktop facilities: the key reader and the system watch start.
    curl -s -H @"$work/auth" -H 'Content-Type: application/json' -d '{"cmd":"get_active_app_context","args":{}}' \
      "$base/invoke" >/dev/null
    wait_for 10 grep -q '\[watch ' "$work/core.log"
  fi
fi
sleep 1

hz=$(getconf CLK_TCK)
before=$(cpu_ticks "$core")
sleep "$seconds"
after=$(cpu_ticks "$core")
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$core/status")
percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * t / hz / s }')
echo "gesture_threads_cpu_percent=$percent mode=$mode seconds=$seconds threads=$threads"
