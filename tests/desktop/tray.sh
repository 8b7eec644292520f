#!/usr/bin/env bash
# The tray item against a real peer: the windowed program on a private Xvfb and a private session
# bus, where tray_host.py plays the panel (a StatusNotifierWatcher). With a host, the item shows
# its id, title, icon file (36 x 36 with alpha) and menu in order, and "clicked" events on its
# menu reach the core's menu handlers (seen in the log; Quit ends the program with status 0).
# A watcher without a host, and no watcher at all, give the log line and nothing else breaks:
# the program keeps running and takes a hand-off.
#   bash tests/desktop/tray.sh build/kelvo-flow
# Needs: xvfb, dbus-run-session, python3-gi (exit 77, skipped, without them).
set -u
bin=${1:?usage: tray.sh PROGRAM}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

skip() { echo "SKIP: $*"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in Xvfb dbus-run-session setsid /usr/bin/python3; do command -v "$tool" >/dev/null || skip "$tool is missing"; done
/usr/bin/python3 -c 'import gi; gi.require_version("GdkPixbuf", "2.0"); from gi.repository import Gio, GdkPixbuf' 2>/dev/null ||
    skip "python3-gi is missing"
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }

# A private session bus, so the tray is ours alone.
if [ -z "${KELVO_TRAY_IN_BUS:-}" ]; then
    KELVO_TRAY_IN_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$bin"
fi

. "$here/session.sh"
session_begin tray

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_xvfb 1024x768 || { echo "FAIL: Xvfb did not start: $(cat "$tmp/xvfb.log")"; exit 1; }
export DISPLAY=$display
throwaway_home
export XDG_RUNTIME_DIR=$tmp/home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER KELVO_DICTATION_KEY
not_shown='[rescue] menu-bar icon not shown: no tray on this desktop'

# host [--without-host]: the panel, reading commands from $tmp/host.in; its lines in $host_out.
host() {
    host_out=$tmp/host.$RANDOM.out
    rm -f "$tmp/host.in" && mkfifo "$tmp/host.in"
    start /usr/bin/python3 "$here/tray_host.py" "$tmp/host.in" "$@" >"$host_out" 2>&1
    wait_for 10 grep -qx ready "$host_out" || { fail "the tray host did not start: $(cat "$host_out")"; return 1; }
}
host_says() { grep -Fqx -- "$1" "$host_out"; }
click() { echo "click $1" >"$tmp/host.in"; wait_for 10 host_says "clicked $1" || fail "could not click \"$1\": $(tail -n 3 "$host_out")"; }

# program NAME: the windowed program; sets program (its pid) and log.
program() {
    log=$tmp/$1.log
    start "$bin" --log "$log"
    program=$started
    wait_for 20 grep -q 'kelvo-flow-windows\.so' "/proc/$program/maps" ||
        { fail "$1: the windows did not open: $(tail -n 5 "$log")"; return 1; }
}
logged() { grep -Fq -- "$1" "$log"; }
end_all() {
    local g
    for g in "${groups[@]:1}"; do kill -TERM -- "-$g" 2>/dev/null; done
    for g in "${groups[@]:1}"; do wait_for 10 bash -c "! kill -0 -- -$g 2>/dev/null"; done
    groups=("${groups[0]}")  # the X server stays
}

# --- A panel with a host: the item, its icon and menu; clicks reach the core ---------------
if host && program with-host; then
    if ! wait_for 30 grep -q '^menu ' "$host_out"; then
        # Seen once in a dozen runs under a loaded machine, not yet explained: say so loudly and
        # start once more, so the rest is still checked; a second miss fails.
        echo "RETRY: the item did not register with the panel the first time: $(cat "$host_out"); log: $(grep -E '\[(rescue|shell|bar)\]' "$log" | tail -n 5)"
        end_all
        host && program with-host-again
        wait_for 30 grep -q '^menu ' "$host_out" || fail "the item never registered: $(cat "$host_out"); log: $(tail -n 5 "$log")"
    fi
    host_says 'menu ["Speak a note", "-", "Stop listening", "Open Kelvo Flow", "-", "Quit Kelvo Flow"]' ||
        fail "menu: $(grep '^menu ' "$host_out")"
    grep '^item ' "$host_out" | grep -q '"Id": "kelvo-flow", "Title": "Kelvo Flow"' || fail "item: $(grep '^item ' "$host_out")"
    host_says "icon $XDG_RUNTIME_DIR/kelvo-flow/kelvo-flow-tray.png 36x36 alpha" || fail "icon: $(grep '^icon ' "$host_out")"
    click "Stop listening"
    wait_for 10 logged '[rescue] stop asked (menu) while Idle' || fail "Stop listening did not reach the core: $(tail -n 5 "$log")"
    click "Speak a note"
    wait_for 10 logged '[note] Speak a note (menu bar) while Idle' || fail "Speak a note did not reach the core: $(tail -n 5 "$log")"
    click "Quit Kelvo Flow"
    wait_for 10 host_says gone || fail "Quit did not end the program"
    wait "$program"
    status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status after Quit"
    logged '[rescue] Quit from the menu bar' || fail "no quit line: $(tail -n 5 "$log")"
    logged "$not_shown" && fail "a host was there, yet: $not_shown"
fi
end_all

# --- A watcher without a host, and no watcher at all: one line, the program goes on ---------
for panel in without-host none; do
    if [ "$panel" = without-host ]; then host --without-host || continue; fi
    program "$panel" || { end_all; continue; }
    wait_for 20 logged "$not_shown" || fail "$panel: no line \"$not_shown\": $(grep '\[rescue\]' "$log")"
    "$bin" --speak-note || fail "$panel: the running program took no hand-off"
    wait_for 10 logged '[note] Speak a note (Dock) while Idle' || fail "$panel: the hand-off did nothing: $(tail -n 5 "$log")"
    kill -0 "$program" 2>/dev/null || fail "$panel: the program ended"
    end_all
done

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
