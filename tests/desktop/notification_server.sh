#!/usr/bin/env bash
# Runs the notification server test binary ($1) against a real notification service: dunst on
# a private X server and a private session bus. Exit 77 (skipped) when a tool is missing.
#   bash tests/desktop/notification_server.sh build/tests/kelvo_notification_tests [ARGS...]
# Needs: xvfb dbus dunst
set -u
binary=${1:?usage: notification_server.sh TEST_BINARY}
shift

skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${KELVO_NOTIFY_IN_BUS:-}" ]; then
    for tool in Xvfb dbus-run-session dunst dunstctl setsid; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
    KELVO_NOTIFY_IN_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$binary" "$@"
fi

tmp=$(mktemp -d /tmp/kelvo-notification-server.XXXXXX)
groups=()
cleanup() {
    local i g
    for ((i = ${#groups[@]} - 1; i >= 0; i--)); do kill -TERM -- "-${groups[i]}" 2>/dev/null; done
    for g in "${groups[@]}"; do
        for _ in $(seq 30); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$g" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

start() {
    setsid "$@" &
    groups+=("$!")
}

wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

start Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log"
wait_for 10 test -s "$tmp/display" || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$tmp/display")"

# dunst's own defaults, not a user's configuration; notifications stay until acted on.
printf '[global]\n    sticky_history = yes\n    history_length = 20\n[urgency_normal]\n    timeout = 0\n' >"$tmp/dunstrc"
start dunst -config "$tmp/dunstrc"
wait_for 10 dunstctl is-paused >/dev/null 2>&1 || { echo "FAIL: dunst did not start"; exit 1; }

"$binary" "$@"
