#!/usr/bin/env bash
# Runs the PulseAudio capture test against a private PulseAudio server whose default
# source plays a file (a pipe source at 48 kHz, mono, 16-bit). Exit 77 (skipped) when
# PulseAudio is not installed. Usage: pulse_audio_session.sh KELVO_TESTS_BINARY
set -u
tests=$1
for tool in pulseaudio pactl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime HOME=$runtime PULSE_RUNTIME_PATH=$runtime/pulse
feeder=
cleanup() {
  [ -n "$feeder" ] && kill "$feeder" 2>/dev/null
  pulseaudio -k >/dev/null 2>&1
  rm -rf "$runtime"
}
trap cleanup EXIT
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --log-target=stderr --log-level=error \
  --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=null" \
  --load="module-pipe-source source_name=fakemic file=$runtime/mic.fifo format=s16le rate=48000 channels=1" \
  --load="module-always-sink" 2>/dev/null || { echo "pulseaudio did not start"; exit 1; }
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-source fakemic || exit 1
# A steady tone, written again and again so the source never runs dry.
python3 -c '
import math, struct, sys
frame = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 48000))) for i in range(4800))
out = sys.stdout.buffer
while True:
    out.write(frame); out.flush()
' >"$runtime/mic.fifo" 2>/dev/null &
feeder=$!
KELVO_EXPECT_PIPE_SOURCE=1 "$tests" --gtest_filter='PulseAudioInput.*'
