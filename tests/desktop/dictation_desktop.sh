#!/usr/bin/env bash
# One dictation on a real desktop, end to end: a private X server with a window manager, a
# session bus, the accessibility bus and a PulseAudio server whose default source is a pipe we
# feed with speech; Kelvo Flow with its real windows and generated models; a GTK entry in front.
# XTest holds Right Ctrl while the speech plays and releases it: the text must arrive in the
# entry.
#   bash tests/desktop/dictation_desktop.sh build/kelvo-flow build/make-test-models
# Needs: xvfb openbox dbus-x11 at-spi2-core xdotool x11-utils python3-gi gir1.2-gtk-3.0 pulseaudio
# pulseaudio-utils espeak-ng nodejs and the page's npm packages (exit 77, skipped, without them).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:?usage: dictation_desktop.sh PROGRAM MAKE_TEST_MODELS}
make_models=${2:?usage: dictation_desktop.sh PROGRAM MAKE_TEST_MODELS}

skip() { echo "SKIP: $*"; exit 77; }
python=/usr/bin/python3  # Debian's, which python3-gi belongs to

if [ -z "${KELVO_DESKTOP_IN_BUS:-}" ]; then
    for tool in Xvfb openbox dbus-run-session xdotool xprop pulseaudio pactl espeak-ng node setsid "$python"; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi-bus-launcher is missing (at-spi2-core)"
    "$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
        skip "python3-gi with GTK 3 is missing"
    [ -d "$root/ui/node_modules/esbuild" ] || skip "the page's npm packages are not installed"
    [ -x "$bin" ] && [ -x "$make_models" ] || { echo "FAIL: no program at $bin or $make_models"; exit 1; }
    KELVO_DESKTOP_IN_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

. "$here/session.sh"
session_begin dictation-desktop
log=$tmp/kelvo.log

fail() {
    echo "FAIL: $*"
    [ -s "$log" ] && { echo "--- program log (tail)"; tail -n 40 "$log"; }
    exit 1
}

throwaway_home
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER KELVO_DICTATION_KEY

# --- Models and speech -------------------------------------------------------
# The small generated model answers any audio with one word ("hello"), quickly even on a busy
# machine; its voice-activity model hears speech everywhere, so the text is never empty.
"$make_models" "$tmp/models" --size tiny --decode word >"$tmp/models.log" 2>&1 || fail "make-test-models: $(cat "$tmp/models.log")"
export KELVO_WHISPER_MODELS=$tmp/models
espeak-ng -w "$tmp/speech.wav" "please send the quarterly report to the whole team before friday afternoon" ||
    fail "espeak-ng made no speech"
rate=$("$python" - "$tmp/speech.wav" "$tmp/speech.raw" <<'EOF'
import sys, wave
w = wave.open(sys.argv[1])
assert w.getnchannels() == 1 and w.getsampwidth() == 2
open(sys.argv[2], "wb").write(w.readframes(w.getnframes()))
print(w.getframerate())
EOF
) || fail "could not read the speech file"

# --- The microphone: a PulseAudio source that plays what is written to a pipe -----------------
start pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=null" \
    --load="module-pipe-source source_name=fakemic file=$XDG_RUNTIME_DIR/mic.fifo format=s16le rate=$rate channels=1" \
    --load="module-always-sink" >"$tmp/pulse.log" 2>&1
wait_for 15 pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(tail -n 5 "$tmp/pulse.log")"
pactl set-default-source fakemic || fail "no pipe source"

# --- Display, window manager, accessibility bus ---------------------------------
start_xvfb 1280x800 || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=$display
start openbox >"$tmp/openbox.log" 2>&1
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for 10 wm_ready || fail "openbox did not take the screen"
# The first synthetic key moves the core keyboard to the XTest device, and openbox re-grabs its
# keys on that change: get it over with before the key that counts.
"$python" "$here/xtest_keys.py" Shift_L:down Shift_L:up || fail "could not send a key"
start /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/at-spi.log" 2>&1

# --- Kelvo Flow with its windows, then the entry in front -------------------------
start "$bin" --log "$log" >"$tmp/program.out" 2>&1
program=$started
alive() { kill -0 "$program" 2>/dev/null || fail "kelvo-flow ended early: $(tail -n 5 "$tmp/program.out")"; }
page_started() { alive && grep -Esq '^\[ui\] .*\bmain\b' "$log"; }
wait_for 30 page_started || fail "the main window's page did not start"
wait_for 20 grep -Fq "[fn] the dictation key is Right Ctrl" "$log" || fail "the dictation key is not read: $(grep '^\[fn' "$log")"

mkdir -p "$tmp/fields"
start "$python" "$here/entry_window.py" "$tmp/fields" dictation
wait_for 15 test -e "$tmp/fields/dictation.txt" || fail "the entry window did not start"
entry_in_front() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Kelvo desktop dictation" ]; }
wait_for 15 entry_in_front || fail "the entry window is not in front"

# --- Dictations ---------------------------------------------------------------------
count() { grep -Ec "$1" "$log"; }

# Holds Right Ctrl while the speech plays, then lets go; waits for the page to finish.
dictate() {
    local holds pastes
    holds=$(count '^\[fn [0-9:]{8}\] hold_start')
    pastes=$(count '^\[ui\] (paste result=|paste error=|paste skipped|no speech heard|transcription failed)')
    "$python" "$here/xtest_keys.py" Control_R:down || fail "could not press Right Ctrl"
    # The press starts the recording at once; the speech goes into the pipe once PulseAudio has
    # a stream to give it to (written before that, it would be dropped).
    recording() { [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; }
    wait_for 15 recording || fail "no recording stream after the press"
    timeout 30 cp "$tmp/speech.raw" "$XDG_RUNTIME_DIR/mic.fifo" || fail "the speech was not taken from the pipe"
    held() { [ "$(count '^\[fn [0-9:]{8}\] hold_start')" -gt "$holds" ]; }
    wait_for 10 held || fail "no hold: $(grep '^\[fn' "$log")"
    "$python" "$here/xtest_keys.py" Control_R:up || fail "could not release Right Ctrl"
    ended() { alive && [ "$(count '^\[ui\] (paste result=|paste error=|paste skipped|no speech heard|transcription failed)')" -gt "$pastes" ]; }
    wait_for 90 ended || fail "the dictation did not end in a paste"
}

# The engine's own text: the page keeps it as the newest history record's raw text. The core
# logs only its length ("[rec] … → N chars"), which must match, so the record is the engine's
# output and not a live partial's. $1: the record before this dictation. Sets $raw.
engine_text() {
    history() {
        "$python" "$here/page_history.py" "$XDG_DATA_HOME/com.tessaro.kelvoflow" >"$tmp/record.json" 2>/dev/null &&
            [ "$(cat "$tmp/record.json")" != "$1" ]
    }
    wait_for 20 history "$1" || fail "the page stored no new history record"
    raw=$("$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["rawText"], end="")' "$tmp/record.json")
    [ -n "${raw// /}" ] || fail "the engine's text is empty"
    local chars
    chars=$(grep -Eo '^\[rec\] [0-9.]+ s of audio → [0-9]+ chars' "$log" | tail -n 1 | grep -Eo '[0-9]+ chars' | cut -d' ' -f1)
    [ "${chars:-x}" = "$("$python" -c 'import sys; print(len(sys.argv[1]))' "$raw")" ] ||
        fail "the history's raw text (${#raw} chars) is not the engine's ($chars chars): \"$raw\""
}

# 1. Into the entry. What arrives is the page's clean-up of the engine's text, spaced for an
# empty single-line entry (no quick phrases or vocabulary in a fresh profile, and the Kelvo
# Engine unreachable, so the local text is what gets pasted).
dictate
grep -Eq '^\[ui\] paste result=true' "$log" || fail "the paste failed: $(grep -E '^\[(ui|paste)' "$log" | tail -n 8)"
engine_text ""
expected=$(node "$here/pasted_text.mjs" "$raw") || fail "could not compute the pasted text"
entry_text() { cat "$tmp/fields/dictation.txt"; }
arrived() { [ "$(entry_text)" = "$expected" ]; }
wait_for 10 arrived || fail "the entry holds \"$(entry_text)\", expected \"$expected\" (engine: \"$raw\")"
first_record=$(cat "$tmp/record.json")
in_entry=$expected

# 2. With Kelvo Flow's own window in front nothing is pasted: the text is left on the clipboard.
main_window=$(xdotool search --onlyvisible --name '^Kelvo Flow$' | head -n 1)
[ -n "$main_window" ] || fail "no main window on screen"
xdotool windowactivate --sync "$main_window" >/dev/null 2>&1
main_in_front() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Kelvo Flow" ]; }
wait_for 15 main_in_front || fail "the main window is not in front"
dictate
grep -Fq '[paste] skipped: Kelvo Flow is in front' "$log" || fail "a paste into Kelvo Flow itself: $(grep -E '^\[(ui|paste)' "$log" | tail -n 8)"
engine_text "$first_record"
expected=$(node "$here/pasted_text.mjs" "$raw") || fail "could not compute the copied text"
clipboard() {
    "$python" -c 'import gi; gi.require_version("Gdk", "3.0"); gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "", end="")'
}
copied() { [ "$(clipboard)" = "$expected" ]; }
wait_for 10 copied || fail "the clipboard holds \"$(clipboard)\", expected \"$expected\""
[ "$(entry_text)" = "$in_entry" ] || fail "the entry changed to \"$(entry_text)\""

echo "PASS: \"$raw\" became \"$in_entry\" in the entry, and was left on the clipboard with Kelvo Flow in front"
