#!/usr/bin/env bash
# Key change to `voice-gesture` reaching the page (bench/key_to_page.py), over PRESSES taps (40):
#   bash bench/key_to_page.sh sim     --sim --serve; the /sim op "keys" releases the key
#   bash bench/key_to_page.sh linux   --serve on a private Xvfb; XTest releases Right Ctrl
# prints "key_to_page keys=.. presses=.. median_ms=.. p95_ms=.. max_ms=.."
set -euo pipefail
mode=${1:-sim}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=
cleanup() {
  stop_core
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
. "$here/core_process.sh"
trap cleanup EXIT

case "$mode" in
  sim) keys=sim ;;
  linux)
    keys=xtest
    KELVO_CORE_ARGS=(--serve)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$work/display")"
    ;;
  *) echo "usage: bash bench/key_to_page.sh [sim|linux]" >&2; exit 2 ;;
esac
export XDG_RUNTIME_DIR=$work
unset KELVO_DICTATION_KEY

start_core "$work/core.log"
if [ "$mode" = linux ]; then
  # The first desktop use loads the desktop facilities, and with them the key reader.
  curl -s -H "Authorization: Bearer $CORE_TOKEN" -H 'Content-Type: application/json' \
    -d '{"cmd":"get_active_app_context","args":{}}' "$CORE_BASE/invoke" >/dev/null
  for _ in $(seq 100); do grep -q '^\[fn\] the dictation key is' "$work/core.log" && break; sleep 0.05; done
fi
python3 "$here/key_to_page.py" --base "$CORE_BASE" --token "$CORE_TOKEN" --keys "$keys" --presses "${PRESSES:-40}"
