#!/usr/bin/env bash
# Runs the desktop insertion test binary ($1) on a private X server with a window
# manager, a session bus, the accessibility bus and two small GTK applications with
# focused text fields (entry_window.py). Exit 77 (skipped) when one of those tools is missing.
#   bash tests/desktop/insertion_desktop.sh build-desk/kelvo_desktop_tests [ARGS...]
# With KELVO_DESKTOP_NO_BUS_TESTS set (a gtest filter), those tests run once more in a
# process that cannot reach the accessibility bus.
# Needs: xvfb openbox dbus-x11 at-spi2-core python3-gi gir1.2-gtk-3.0
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
binary=${1:?usage: insertion_desktop.sh TEST_BINARY}

skip() { echo "SKIP: $*"; exit 77; }

# Debian's own Python, which python3-gi belongs to (a python3 earlier on PATH may be another one).
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ -z "${KELVO_DESKTOP_IN_BUS:-}" ]; then
    for tool in Xvfb openbox dbus-run-session "$python" setsid; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi-bus-launcher is missing (at-spi2-core)"
    "$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
        skip "python3-gi with GTK 3 is missing"
    KELVO_DESKTOP_IN_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

. "$here/session.sh"
session_begin desktop-insertion

start_xvfb 1280x800 || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=$display
start openbox >"$tmp/openbox.log" 2>&1
start /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/at-spi.log" 2>&1
throwaway_home

mkdir -p "$tmp/fields"
start "$python" "$here/entry_window.py" "$tmp/fields"
export KELVO_TEST_WINDOW_PID=$started KELVO_TEST_FIELDS_DIR=$tmp/fields
wait_for 15 test -s "$tmp/fields/document.txt" || { echo "FAIL: the test windows did not start"; exit 1; }
start "$python" "$here/entry_window.py" "$tmp/fields" other
export KELVO_TEST_OTHER_PID=$started
wait_for 15 test -s "$tmp/fields/other.txt" || { echo "FAIL: the other application did not start"; exit 1; }

"$binary" "${@:2}"
status=$?
if [ -n "${KELVO_DESKTOP_NO_BUS_TESTS:-}" ]; then
    # A bus address nothing listens on: this process has no accessibility bus.
    AT_SPI_BUS_ADDRESS="unix:path=$tmp/no-accessibility-bus" KELVO_TEST_NO_ACCESSIBILITY_BUS=1 \
        "$binary" --gtest_filter="$KELVO_DESKTOP_NO_BUS_TESTS" || status=1
fi
exit $status
