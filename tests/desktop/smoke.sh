#!/usr/bin/env bash
# Desktop smoke test: the real program on a private X server with a window
# manager, checked from outside through X11 and its log.
#   bash tests/desktop/smoke.sh        (KELVO_FLOW_BIN overrides build/kelvo-flow)
# Needs: xvfb openbox dbus-x11 at-spi2-core x11-utils xdotool imagemagick
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${KELVO_FLOW_BIN:-$root/build/kelvo-flow}
out_dir=$here/out

verdict() {  # the last line, whatever happened
    if [ "$1" = pass ]; then echo "desktop smoke: 1 passed, 0 failed"; else echo "desktop smoke: 0 passed, 1 failed"; fi
}

# A private session bus, so nothing reaches the user's desktop session.
if [ -z "${KELVO_SMOKE_IN_BUS:-}" ]; then
    if ! command -v dbus-run-session >/dev/null; then
        echo "FAIL: dbus-run-session is missing (package dbus-x11 / dbus)"
        verdict fail
        exit 1
    fi
    KELVO_SMOKE_IN_BUS=1 dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
    exit $?
fi

. "$here/session.sh"
session_begin desktop-smoke
trap 'echo "FAIL: interrupted"; verdict fail; exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    if [ -s "$tmp/kelvo.log" ]; then echo "--- program log (tail)"; tail -n 30 "$tmp/kelvo.log"; fi
    if [ -s "$tmp/program.out" ]; then echo "--- program output (tail)"; tail -n 30 "$tmp/program.out"; fi
    verdict fail
    exit 1
}

for tool in Xvfb openbox xdotool xwininfo xprop import identify convert setsid; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -x "$bin" ] || fail "no program at $bin (build it, or set KELVO_FLOW_BIN)"

# --- X server, window manager, accessibility bus -----------------------------
start_xvfb 1600x1000 || fail "Xvfb did not start: $(tail -n 3 "$tmp/xvfb.log")"
export DISPLAY=$display

start openbox >"$tmp/openbox.log" 2>&1
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for 10 wm_ready || fail "openbox did not take the screen"
# The first synthetic key on a new server moves the core keyboard to the XTEST device;
# openbox re-grabs its keys on that mapping change and can miss a key sent meanwhile.
# Pressing Shift now, long before Alt+F4, gets that over with.
xdotool key shift || fail "could not send a key"

start /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/at-spi.log" 2>&1

# --- The program, with a throwaway profile -----------------------------------
throwaway_home
start "$bin" --log "$tmp/kelvo.log" >"$tmp/program.out" 2>&1
program=$started

# Ids of the windows whose title is exactly $1.
titled() { xdotool search --name "^$1\$" 2>/dev/null; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }

viewable_main=""
alive() { kill -0 "$program" 2>/dev/null || fail "the program ended early"; }

find_viewable_main() {
    local id
    alive
    for id in $(titled "Kelvo Flow"); do
        if [ "$(map_state "$id")" = IsViewable ]; then viewable_main=$id; return 0; fi
    done
    return 1
}
wait_for 20 find_viewable_main || fail "no mapped window titled \"Kelvo Flow\""

# The windows come from their own module, loaded only for a windowed start.
grep -q '/kelvo-flow-windows\.so$' "/proc/$program/maps" || fail "the windows module is not loaded"

# The Voice Bar's X window is made on the main queue once the panel is set up, which may come
# just after the main window shows.
pill_ids=""
find_pill() { pill_ids=$(titled "Kelvo Flow Voice Bar"); [ -n "$pill_ids" ]; }
wait_for 10 find_pill || fail "no window titled \"Kelvo Flow Voice Bar\""
for id in $pill_ids; do
    [ "$(map_state "$id")" = IsViewable ] && fail "the Voice Bar is mapped at launch"
done
grep -q '^\[bar\] panel=true (shows over full-screen apps)$' "$tmp/kelvo.log" ||
    fail "the Voice Bar window was not made a panel"

# The page reports its start through the bridge; the core logs it as a [ui] line.
page_started() { alive && grep -Eq '\[ui\] .*\bmain\b' "$tmp/kelvo.log" 2>/dev/null; }
wait_for 20 page_started || fail "no [ui] line naming the main window in the log"

# A blank view is one flat colour; drawn text brings in many shades.
page_painted() {
    local colours
    colours=$(import -window "$viewable_main" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null)
    [ "${colours:-0}" -ge 16 ]
}
wait_for 10 page_painted || fail "the main window shows no drawn page"

mkdir -p "$out_dir"
import -window root "$out_dir/desktop.png" || fail "could not take the screenshot"
# The saved screenshot shows the whole screen, and where the main window is, the drawn
# page on its light background.
[ "$(identify -format '%wx%h' "$out_dir/desktop.png" 2>/dev/null)" = 1600x1000 ] ||
    fail "the screenshot is not of the whole 1600x1000 screen"
geometry=$(xwininfo -id "$viewable_main" | awk '
    /Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2}
    END {printf "%dx%d+%d+%d", w, h, x, y}')
convert "$out_dir/desktop.png" -crop "$geometry" +repage "$tmp/main-in-shot.png" ||
    fail "could not cut the main window ($geometry) out of the screenshot"
shot_colours=$(identify -format '%k' "$tmp/main-in-shot.png" 2>/dev/null)
[ "${shot_colours:-0}" -ge 16 ] || fail "the main window in the screenshot shows no drawn page ($shot_colours colours)"
commonest=$(convert "$tmp/main-in-shot.png" -format %c histogram:info:- | sort -rn | head -n 1)
case "$commonest" in
    *"#FDFBE9"*) ;;
    *) fail "the main window in the screenshot is mostly not the page's background #FDFBE9: $commonest" ;;
esac

# --- Closing the main window hides it; the program stays -------------------
# Openbox turns Alt+F4 into WM_DELETE_WINDOW for the active window.
xdotool windowactivate --sync "$viewable_main" key alt+F4 || fail "could not send Alt+F4"
main_hidden() { [ "$(map_state "$viewable_main")" = IsUnMapped ]; }
wait_for 10 main_hidden || fail "the main window is still mapped after Alt+F4"
kill -0 "$program" 2>/dev/null || fail "the program ended when its main window was closed"
# Hidden, not destroyed: the window is still there to be shown again.
xwininfo -id "$viewable_main" >/dev/null 2>&1 || fail "the main window was destroyed instead of hidden"

echo "ok: windows module loaded, main window mapped, Voice Bar hidden, page started and painted (also in the screenshot), close hides main"
echo "screenshot: $out_dir/desktop.png"
verdict pass
