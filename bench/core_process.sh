# Shared by the benchmark scripts: starts and stops build/kelvo-flow serving the page
# (on the stand-in platform unless KELVO_CORE_MODE says otherwise) and reads the one
# address line it prints.
# Source it; it defines start_core, stop_core and now_us.
#   KELVO_CORE_MODE="--serve" bash bench/startup.sh   the real desktop facilities (loaded at first use)

KELVO_BIN=${KELVO_BIN:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/kelvo-flow}
read -r -a KELVO_CORE_ARGS <<<"${KELVO_CORE_MODE:---sim --serve}"

# Microseconds since the epoch, without starting a process.
now_us() {
  local t=${EPOCHREALTIME//[.,]/}
  echo "$t"
}

# start_core LOG_FILE: sets CORE_PID, CORE_PORT, CORE_TOKEN and CORE_BASE
# ("http://127.0.0.1:PORT"). Returns 1, with a message, when no address line comes.
start_core() {
  local log=$1 line
  if [ ! -x "$KELVO_BIN" ]; then
    echo "no program at $KELVO_BIN: build it first (ninja -C build kelvo-flow)" >&2
    return 1
  fi
  coproc CORE_PROC { exec "$KELVO_BIN" "${KELVO_CORE_ARGS[@]}" --port 0 --log "$log"; }
  CORE_PID=$CORE_PROC_PID
  local out_fd=${CORE_PROC[0]}
  if ! IFS= read -r -t 10 line <&"$out_fd"; then
    echo "kelvo-flow printed no address line within 10 s (log: $log)" >&2
    stop_core
    return 1
  fi
  # Nothing more is read from the pipe; closing it keeps a chatty process from blocking on it.
  exec {out_fd}<&-
  local pattern='^Kelvo Flow page: (http://127\.0\.0\.1:([0-9]+))/#token=([A-Za-z0-9_-]+)$'
  if [[ ! $line =~ $pattern ]]; then
    echo "unexpected address line: $line" >&2
    stop_core
    return 1
  fi
  CORE_BASE=${BASH_REMATCH[1]}
  CORE_PORT=${BASH_REMATCH[2]}
  CORE_TOKEN=${BASH_REMATCH[3]}
}

# Asks the program to end; after 5 s, ends it. Never leaves it running.
stop_core() {
  [ -n "${CORE_PID:-}" ] || return 0
  kill -TERM "$CORE_PID" 2>/dev/null || true
  local deadline=$(($(now_us) + 5000000)) stat
  while stat=$(cat "/proc/$CORE_PID/stat" 2>/dev/null) && [[ ${stat##*) } != Z* ]]; do
    if [ "$(now_us)" -ge $deadline ]; then
      kill -KILL "$CORE_PID" 2>/dev/null || true
      break
    fi
    sleep 0.01
  done
  wait "$CORE_PID" 2>/dev/null || true
  CORE_PID=
}
