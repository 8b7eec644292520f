#!/usr/bin/env bash
# Runs the Voice Bar panel test binary ($1) on a private X server with a window manager and
# another application whose text field has the focus (entry_window.py). Exit 77 (skipped)
# when one of those tools is missing.
#   bash tests/desktop/bar_panel.sh build/kelvo_bar_panel_tests [ARGS...]
# Needs: xvfb openbox python3-gi gir1.2-gtk-3.0
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
binary=${1:?usage: bar_panel.sh TEST_BINARY}

skip() { echo "SKIP: $*"; exit 77; }

python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in Xvfb openbox dbus-run-session "$python" setsid; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
"$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
    skip "python3-gi with GTK 3 is missing"

. "$here/session.sh"
session_begin bar-panel

start_xvfb 1280x800 || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=$display
start openbox >"$tmp/openbox.log" 2>&1
throwaway_home

mkdir -p "$tmp/fields"
start "$python" "$here/entry_window.py" "$tmp/fields" other
wait_for 15 test -s "$tmp/fields/other.txt" || { echo "FAIL: the other application did not start"; exit 1; }
# The window manager gives the new window the focus.
wait_for 15 sh -c 'xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -qv "0x0$"' ||
    { echo "FAIL: nothing has the focus"; exit 1; }

dbus-run-session -- "$binary" "${@:2}"
