#!/usr/bin/env bash
# Idle cost of the core: CPU (utime+stime from /proc) over IDLE_SECONDS (default 30)
# with one page tab's event stream open, plus resident memory and thread count.
#   bash bench/idle_cpu.sh               prints "idle_cpu_percent=.. rss_kib=.. threads=.."
#   bash bench/idle_cpu.sh --after-call  the tab has just made one call and, as browsers
#                                        do, keeps that keep-alive connection open
#   IDLE_SECONDS=10 bash bench/idle_cpu.sh
set -euo pipefail
source "$(dirname "$0")/core_process.sh"

seconds=${IDLE_SECONDS:-30}
after_call=false
case "${1:-}" in
  "") ;;
  --after-call) after_call=true ;;
  *) echo "usage: bash bench/idle_cpu.sh [--after-call]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
stream_pid=
cleanup() {
  if [ -n "$stream_pid" ]; then
    kill "$stream_pid" 2>/dev/null || true
    wait "$stream_pid" 2>/dev/null || true
  fi
  stop_core
  rm -rf "$work"
}
trap cleanup EXIT

# Ticks of CPU time (user + system) the process has used so far.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }  # the name may hold spaces; fields resume after its ')'
  local -a f=($stat)
  echo $((f[11] + f[12]))  # utime and stime: fields 14 and 15 of the full line
}

status_field() {
  local key value rest
  while read -r key value rest; do
    [ "$key" = "$1:" ] && { echo "$value"; return; }
  done <"/proc/$2/status"
}

start_core "$work/core.log"

# An idle tab: its event stream stays open and receives only pings.
# The token goes in a header file, not on a command line other users can read.
printf 'Authorization: Bearer %s\n' "$CORE_TOKEN" >"$work/auth"
curl -sN -H @"$work/auth" "$CORE_BASE/events?label=main" >"$work/stream" &
stream_pid=$!
deadline=$((SECONDS + 10))
until grep -q 'connected' "$work/stream" 2>/dev/null; do
  if [ $SECONDS -ge $deadline ]; then echo "the event stream did not open" >&2; exit 1; fi
  sleep 0.05
done

if $after_call; then
  # One call on a connection that then stays open and silent, held on descriptor 5.
  body='{"cmd":"set_bar_hit_rects","args":{"rects":[]}}'
  exec 5<>"/dev/tcp/127.0.0.1/$CORE_PORT"
  printf 'POST /invoke HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Bearer %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s' \
    "$CORE_PORT" "$CORE_TOKEN" ${#body} "$body" >&5
  IFS= read -r -t 5 status <&5 || true
  if [[ $status != "HTTP/1.1 200"* ]]; then echo "the call was not answered: $status" >&2; exit 1; fi
fi
sleep 1  # let start-up work finish before sampling

hz=$(getconf CLK_TCK)
before=$(cpu_ticks "$CORE_PID")
sleep "$seconds"
after=$(cpu_ticks "$CORE_PID")
rss=$(status_field VmRSS "$CORE_PID")
threads=$(status_field Threads "$CORE_PID")

percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * t / hz / s }')
mode=stream_only
$after_call && mode=after_call
echo "idle_cpu_percent=$percent mode=$mode seconds=$seconds rss_kib=$rss threads=$threads"
