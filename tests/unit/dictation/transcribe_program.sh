#!/usr/bin/env bash
# `kelvo-flow transcribe` decodes in kelvo-flow-transcribe beside the program, a process that
# loads none of the network, keyring, page or desktop libraries, and answers as before: the
# transcript alone on standard output, errors on standard error with exit code 1. Without that
# program beside it, kelvo-flow says so and transcribes in its own process, to the same text.
#   bash tests/unit/dictation/transcribe_program.sh build/kelvo-flow build/test-models/en
set -u
bin=${1:?usage: transcribe_program.sh PROGRAM MODELS}
models=${2:?usage: transcribe_program.sh PROGRAM MODELS}
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
# Beside the program, so that a hard link to it needs no copy.
tmp=$(mktemp -d "$(dirname "$bin")/transcribe-program.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export KELVO_WHISPER_MODELS=$models

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

byte() { printf "\\x$(printf %02x "$(($1 & 255))")"; }
le16() { byte "$1"; byte "$(($1 >> 8))"; }
le32() { le16 "$(($1 & 65535))"; le16 "$(($1 >> 16))"; }

# 1 s of a 250 Hz square wave, 16-bit mono at 16 kHz (samples without zero bytes: a shell
# variable cannot hold one).
wav=$tmp/square.wav
period=$(for ((i = 0; i < 32; i++)); do printf '\x20\x20'; done; for ((i = 0; i < 32; i++)); do printf '\xe0\xe0'; done)
{
    printf 'RIFF'; le32 $((36 + 32000)); printf 'WAVEfmt '
    le32 16; le16 1; le16 1; le32 16000; le32 32000; le16 2; le16 16
    printf 'data'; le32 32000
    for ((i = 0; i < 250; i++)); do printf '%s' "$period"; done
} >"$wav"
[ "$(stat -c %s "$wav")" = 32044 ] || fail "the test file has $(stat -c %s "$wav") bytes"

# The libraries the decoding process must not load.
heavy='libcurl|libssl|libcrypto|libsecret|libglib|libgio|libgobject|libcpp-httplib|libsodium|libz\.|libgtk|libX11|libpulse'

# With the loader's trace: the helper takes over, and what it loads is light.
LD_DEBUG=files "$bin" transcribe "$wav" >"$tmp/out" 2>"$tmp/err"
rc=$?
text=$(cat "$tmp/out")
[ "$rc" = 0 ] || fail "transcribe exited with $rc: $(grep -v 'file=\|transferring\|initialize\|calling' "$tmp/err" | tail -n 3)"
[ -n "$text" ] || fail "transcribe wrote no transcript"
grep -q 'transferring control: .*/kelvo-flow-transcribe$' "$tmp/err" || fail "kelvo-flow-transcribe never took over"
grep -q 'transcribing in this process' "$tmp/err" && fail "kelvo-flow transcribed in its own process beside the helper"
# What was loaded after kelvo-flow handed over: the helper's libraries.
awk '/transferring control: .*\/kelvo-flow$/ { after = 1; next } after && /file=/' "$tmp/err" >"$tmp/helper-libs"
grep -q 'file=libstdc++' "$tmp/helper-libs" || fail "no loader trace of the helper's libraries"
if loaded=$(grep -Eo "file=[^ ]*($heavy)[^ ]*" "$tmp/helper-libs"); then
    fail "the decoding process loaded: $(echo "$loaded" | sort -u | tr '\n' ' ')"
fi

# The prompt is handed over too.
"$bin" transcribe "$wav" --prompt "Saved Messages" >"$tmp/prompted" 2>"$tmp/prompted-err"
rc=$?
[ "$rc" = 0 ] || fail "transcribe --prompt exited with $rc: $(tail -n 3 "$tmp/prompted-err")"
[ -s "$tmp/prompted" ] || fail "transcribe --prompt wrote no transcript"

# Bad files: the same errors and exit codes through the helper.
printf 'ID3 not a wave' >"$tmp/song.mp3"
check_error() {
    local file=$1 expected=$2
    "$bin" transcribe "$file" >"$tmp/bad-out" 2>"$tmp/bad-err"
    local code=$?
    [ "$code" = 1 ] || fail "$file: exit code $code, not 1"
    [ -s "$tmp/bad-out" ] && fail "$file: wrote to standard output: $(cat "$tmp/bad-out")"
    [ "$(cat "$tmp/bad-err")" = "$expected" ] || fail "$file: standard error '$(cat "$tmp/bad-err")', not '$expected'"
}
check_error "$tmp/song.mp3" "not a WAV file"
check_error "$tmp/missing.wav" "cannot open $tmp/missing.wav"

helper=$(dirname "$bin")/kelvo-flow-transcribe
"$helper" >/dev/null 2>&1
rc=$?
[ "$rc" = 2 ] || fail "kelvo-flow-transcribe without a file exited with $rc, not 2"

# The program alone in a folder: it says why and transcribes in its own process.
mkdir "$tmp/alone"
ln "$bin" "$tmp/alone/kelvo-flow" 2>/dev/null || cp "$bin" "$tmp/alone/kelvo-flow"
"$tmp/alone/kelvo-flow" transcribe "$wav" >"$tmp/alone.out" 2>"$tmp/alone.err"
rc=$?
[ "$rc" = 0 ] || fail "alone: exited with $rc: $(tail -n 3 "$tmp/alone.err")"
[ "$(cat "$tmp/alone.out")" = "$text" ] || fail "alone: transcript '$(cat "$tmp/alone.out")', not '$text'"
grep -q '^kelvo-flow: kelvo-flow-transcribe: not found next to the program; transcribing in this process$' "$tmp/alone.err" ||
    fail "alone: no line saying why: $(head -n 3 "$tmp/alone.err")"

[ "$failures" = 0 ] || exit 1
echo "transcribe program: the helper decodes with light libraries; '$text'"
