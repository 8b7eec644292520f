#!/usr/bin/env bash
# Runs the PulseAudio capture test against a private PulseAudio server with two pipe sources
# that play a tone: 48 kHz mono 16-bit, and 48 kHz stereo 32-bit (as USB microphones often
# are). The test runs once with each as the default source. Exit 77 (skipped) when PulseAudio
# is not installed. Usage: pulse_audio_session.sh KELVO_TESTS_BINARY
set -u
tests=$1
for tool in pulseaudio pactl python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime HOME=$runtime PULSE_RUNTIME_PATH=$runtime/pulse
feeders=()
cleanup() {
  for f in "${feeders[@]}"; do kill "$f" 2>/dev/null; done
  pulseaudio -k >/dev/null 2>&1
  rm -rf "$runtime"
}
trap cleanup EXIT
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --log-target=stderr --log-level=error \
  --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=null" \
  --load="module-pipe-source source_name=fakemic file=$runtime/mic.fifo format=s16le rate=48000 channels=1" \
  --load="module-pipe-source source_name=fakemic32 file=$runtime/mic32.fifo format=s32le rate=48000 channels=2" \
  --load="module-always-sink" 2>/dev/null || { echo "pulseaudio did not start"; exit 1; }
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
# A steady 440 Hz tone at a quarter of full scale, written again and again so the sources never
# run dry: PACK is the struct format of one sample, SCALE its full scale, CHANNELS per frame.
play_tone() {
  python3 -c '
import math, struct, sys
pack, scale, channels = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
frame = b"".join(struct.pack(pack, int(0.25 * scale * math.sin(2 * math.pi * 440 * i / 48000))) * channels
                 for i in range(4800))
out = sys.stdout.buffer
while True:
    out.write(frame); out.flush()
' "$1" "$2" "$3" >"$4" 2>/dev/null &
  feeders+=($!)
}
play_tone "<h" 32768 1 "$runtime/mic.fifo"
play_tone "<i" 2147483648 2 "$runtime/mic32.fifo"
status=0
pactl set-default-source fakemic || exit 1
KELVO_EXPECT_PIPE_SOURCE=s16 "$tests" --gtest_filter='PulseAudioInput.*' || status=1
pactl set-default-source fakemic32 || exit 1
KELVO_EXPECT_PIPE_SOURCE=s32 "$tests" --gtest_filter='PulseAudioInput.Records*' || status=1
exit $status
