#!/usr/bin/env bash
# The dictation key read from a real X server, without any grab: `kelvo-flow --serve` on a private
# Xvfb, its desktop facilities loaded by a first desktop command, then XTest key presses of
# Right Ctrl, Left Ctrl and an arrow (xtest_keys.py: exactly those keys; xdotool adds a Control
# of its own to a Control keysym, which the last scenario shows). The page's event stream must carry the
# `voice-gesture` events in order, and the log the "[fn ...]" lines. Once with XInput2, once with
# the key map polled (as on a server without XInput2; Xvfb always has it, so it is switched off).
#   bash tests/desktop/dictation_key.sh build/kelvo-flow
# Needs: xvfb, xdotool, curl (exit 77, skipped, without them).
set -u
bin=${1:?usage: dictation_key.sh PROGRAM}

skip() { echo "SKIP: $*"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
keys() { /usr/bin/python3 "$here/xtest_keys.py" "${pace[@]}" "$@"; }
for tool in Xvfb xdotool curl setsid /usr/bin/python3; do command -v "$tool" >/dev/null || skip "$tool is missing"; done
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }

. "$here/session.sh"
session_begin dictation-key

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

throwaway_home
export XDG_RUNTIME_DIR=$tmp/home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER KELVO_DICTATION_KEY
address_pattern='^Kelvo Flow page: (http://127\.0\.0\.1:[0-9]+)/#token=([A-Za-z0-9_-]+)$'

gestures() { grep -o '"name":"[a-z_]*"' "$events" | sed 's/"name":"\(.*\)"/\1/' | paste -sd' '; }
has_gestures() { [ "$(gestures)" = "$1" ]; }

# scenario NAME XVFB_ARGS...
scenario() {
    local name=$1 reading=$2
    shift 2
    start Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$tmp/$name.display" 2>"$tmp/$name.xvfb"
    wait_for 10 test -s "$tmp/$name.display" || { fail "$name: Xvfb did not start: $(cat "$tmp/$name.xvfb")"; return; }
    export DISPLAY=":$(head -n 1 "$tmp/$name.display")"
    log=$tmp/$name.log
    events=$tmp/$name.events
    pace=()
    if [ "$reading" = polled ]; then
        pace=(--pace-ms 60)  # a sampled key map sees only presses longer than its period
        KELVO_KEYS_WITHOUT_XINPUT=1 start "$bin" --serve --port 0 --log "$log" >"$tmp/$name.out" 2>&1
    else
        start "$bin" --serve --port 0 --log "$log" >"$tmp/$name.out" 2>&1
    fi
    wait_for 20 grep -Eq "$address_pattern" "$tmp/$name.out" || { fail "$name: no address line: $(tail -n 5 "$log")"; return; }
    [[ $(grep -E "$address_pattern" "$tmp/$name.out") =~ $address_pattern ]]
    local base=${BASH_REMATCH[1]} token=${BASH_REMATCH[2]}
    printf 'Authorization: Bearer %s\n' "$token" >"$tmp/auth"
    : >"$events"
    start curl -sN -H @"$tmp/auth" "$base/events?label=main" -o "$events"
    wait_for 10 grep -q ': connected' "$events" || { fail "$name: no event stream"; return; }
    # The first desktop command loads the desktop facilities; the keys are read from then on.
    curl -s -H @"$tmp/auth" -H 'Content-Type: application/json' \
        -d '{"cmd":"get_active_app_context","args":{}}' "$base/invoke" >/dev/null
    wait_for 10 grep -q 'kelvo-flow-desktop\.so' "/proc/$(pgrep -f -n -- "--log $log")/maps" ||
        { fail "$name: the desktop facilities were not loaded"; return; }

    wait_for 10 grep -Fq "[fn] the dictation key is Right Ctrl" "$log" || fail "$name: no key line: $(grep '^\[fn\]' "$log")"

    # A tap, an arrow during a press (nothing: the hold never began), a folder note.
    keys Control_R:down Control_R:up
    wait_for 10 has_gestures "tap" || fail "$name: after a tap: \"$(gestures)\""
    keys Control_R:down Left:down Left:up Control_R:up
    keys Control_L:down Control_R:down Control_R:up Control_L:up
    wait_for 10 has_gestures "tap tap_assistant" || fail "$name: after an arrow and a folder note: \"$(gestures)\""
    # xdotool's Right Ctrl comes with its own Left Ctrl: a folder note.
    xdotool keydown --delay 60 Control_R keyup Control_R
    wait_for 10 has_gestures "tap tap_assistant tap_assistant" || fail "$name: after xdotool's Right Ctrl: \"$(gestures)\""
    grep -Eq '^\[fn [0-9:]{8}\] tap_assistant \(folder note\)$' "$log" || fail "$name: no gesture log line: $(grep '\[fn' "$log")"

    local g
    for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null; done
    groups=()
}

scenario xinput2 events
scenario polling polled

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
