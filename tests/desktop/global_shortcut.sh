#!/usr/bin/env bash
# The page's global shortcut Alt+Space on a real X server: kelvo-flow with its windows on a
# private Xvfb under openbox, keys pressed through XTest (xtest_keys.py).
# - With an openbox configuration that binds no key, Alt+Space reaches the main page (its
#   "[ui] global shortcut Alt+Space pressed" line), with Caps Lock or Num Lock on too, at the
#   key-down only; Space alone and Shift+Alt+Space are not taken.
# - With openbox's own configuration, which binds Alt+Space to its window menu, the grab is
#   refused: one "[shortcut] Alt+Space not available: …" line, and the program goes on (the
#   dictation key still reaches the page).
#   bash tests/desktop/global_shortcut.sh build/kelvo-flow
# Needs: xvfb openbox dbus (dbus-run-session) x11-utils (xprop) python3 (exit 77, skipped, without them).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${1:?usage: global_shortcut.sh PROGRAM}

skip() { echo "SKIP: $*"; exit 77; }
python=/usr/bin/python3

# A private session bus, so nothing reaches the user's desktop session.
if [ -z "${KELVO_SHORTCUT_IN_BUS:-}" ]; then
    for tool in Xvfb openbox dbus-run-session xprop setsid "$python"; do command -v "$tool" >/dev/null || skip "$tool is missing"; done
    [ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
    KELVO_SHORTCUT_IN_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

. "$here/session.sh"
session_begin global-shortcut

failures=0
log=""
fail() {
    echo "FAIL: $*"
    [ -s "$log" ] && { echo "--- program log (tail)"; tail -n 20 "$log"; }
    failures=$((failures + 1))
}

throwaway_home
unset PULSE_SERVER KELVO_DICTATION_KEY
keys() { "$python" "$here/xtest_keys.py" "$@"; }
count() { grep -Ec "$1" "$log"; }
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# An openbox that binds no key at all.
cat >"$tmp/no-keys-rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard></keyboard>
</openbox_config>
EOF

# session NAME OPENBOX_ARGS...: Xvfb, openbox and kelvo-flow with its windows; false when one
# of them does not come up. Sets $log and $program.
session() {
    local name=$1
    shift
    start Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/$name.display" 2>"$tmp/$name.xvfb"
    wait_for 10 test -s "$tmp/$name.display" || { fail "$name: Xvfb did not start: $(cat "$tmp/$name.xvfb")"; return 1; }
    export DISPLAY=":$(head -n 1 "$tmp/$name.display")"
    # Each run hands off through its own folder, so the ending one never takes the next start.
    export XDG_RUNTIME_DIR=$tmp/$name.run
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    start openbox "$@" >"$tmp/$name.openbox" 2>&1
    wait_for 10 wm_ready || { fail "$name: openbox did not take the screen"; return 1; }
    # The first synthetic key moves the core keyboard to the XTest device, and openbox grabs its
    # keys again on that change: over with before the program asks for its own.
    keys Shift_L:down Shift_L:up || { fail "$name: could not send a key"; return 1; }
    log=$tmp/$name.log
    start "$bin" --log "$log" >"$tmp/$name.out" 2>&1
    program=$started
    page_started() { kill -0 "$program" 2>/dev/null && grep -Esq '^\[ui\] .*\bmain\b' "$log"; }
    wait_for 30 page_started || { fail "$name: the main window's page did not start: $(tail -n 5 "$tmp/$name.out")"; return 1; }
}

end_session() {
    local g
    for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null; done
    groups=()
}

pressed='^\[ui\] global shortcut Alt\+Space pressed$'

# 1. Alt+Space free: it reaches the page.
if session free --config-file "$tmp/no-keys-rc.xml"; then
    wait_for 30 grep -Fxq "[shortcut] Alt+Space registered for the window 'main'" "$log" ||
        fail "free: Alt+Space was not registered: $(grep '^\[shortcut\]' "$log")"
    keys Alt_L:down space:down space:up Alt_L:up
    wait_for 10 grep -Eq "$pressed" "$log" || fail "free: the press did not reach the page: $(grep -E '^\[(shortcut|ui)\]' "$log" | tail -n 5)"
    # The page answers it with a dictation: the microphone is asked for (none here, so it fails).
    wait_for 10 grep -Eq '^\[rec\] ' "$log" || fail "free: the page started no recording: $(grep -E '^\[(rec|ui)\]' "$log" | tail -n 5)"
    # Space alone and Shift+Alt+Space are not ours; Alt+Space with a lock key on is. Events
    # arrive in order, so when the last press is counted anything taken before it shows too.
    keys space:down space:up Shift_L:down Alt_L:down space:down space:up Alt_L:up Shift_L:up
    keys Caps_Lock:down Caps_Lock:up Alt_L:down space:down space:up Alt_L:up Caps_Lock:down Caps_Lock:up
    keys Num_Lock:down Num_Lock:up Alt_L:down space:down space:up Alt_L:up Num_Lock:down Num_Lock:up
    three() { [ "$(count "$pressed")" -ge 3 ]; }
    wait_for 10 three || fail "free: Alt+Space with a lock key on did not reach the page ($(count "$pressed") presses)"
    [ "$(count "$pressed")" -eq 3 ] || fail "free: $(count "$pressed") presses reached the page, expected 3"
    [ "$(count '^\[shortcut\] Alt\+Space pressed$')" -eq 3 ] || fail "free: the core saw $(count '^\[shortcut\] Alt\+Space pressed$') presses"
    grep -q 'not available' <(grep '^\[shortcut\]' "$log") && fail "free: $(grep '^\[shortcut\]' "$log")"
    end_session
fi

# 2. openbox's own configuration holds Alt+Space: the registration fails, nothing else does.
if session taken; then
    refused="[shortcut] Alt+Space not available: another application holds it"
    wait_for 30 grep -Fxq "$refused" "$log" || fail "taken: no refusal line: $(grep '^\[shortcut\]' "$log")"
    [ "$(grep -Fxc "$refused" "$log")" -eq 1 ] || fail "taken: the refusal was logged $(grep -Fxc "$refused" "$log") times"
    wait_for 20 grep -Fq "[fn] the dictation key is Right Ctrl" "$log" || fail "taken: the dictation key is not read"
    keys Control_R:down Control_R:up
    wait_for 10 grep -Eq '^\[fn [0-9:]{8}\] tap' "$log" || fail "taken: the dictation key no longer works: $(grep '^\[fn' "$log")"
    kill -0 "$program" 2>/dev/null || fail "taken: the program ended"
    end_session
fi

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
