#!/usr/bin/env bash
# Runs the notification server test binary ($1) against a real notification service: dunst on
# a private X server and a private session bus. Exit 77 (skipped) when a tool is missing.
#   bash tests/desktop/notification_server.sh build/tests/kelvo_notification_tests [ARGS...]
# Needs: xvfb dbus dunst dbus-bin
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

. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
session_begin notification-server

start_xvfb 1024x768 || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=$display

# dunst's own defaults, not a user's configuration; notifications stay until acted on.
printf '[global]\n    sticky_history = yes\n    history_length = 20\n[urgency_normal]\n    timeout = 0\n' >"$tmp/dunstrc"
start dunst -config "$tmp/dunstrc"
# Wait for the name itself: a dunstctl call before dunst holds it would have the bus start a
# second dunst of its own, with the user's configuration.
wait_for 10 bus_name_owned org.freedesktop.Notifications || { echo "FAIL: dunst did not start"; cat "$tmp/dunst.log" 2>/dev/null; exit 1; }

"$binary" "$@"
