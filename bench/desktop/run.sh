#!/usr/bin/env bash
# Runs the desktop benchmarks on a private X server with the test GTK window, so the
# Linux case measures a real AT-SPI read. Build first: the binary is $1 or
# build/bench/desktop/kelvo_desktop_bench; further arguments go to it (e.g. a filter).
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/bench/desktop/kelvo_desktop_bench}
[ -x "$bin" ] || { echo "missing $bin: build with -DKELVO_BENCH=ON first" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The paste logs its lines on standard output: the table goes to a file of its own.
bash tests/desktop/insertion_desktop.sh "$(realpath "$bin")" --benchmark_out="$out" --benchmark_out_format=console "${@:2}" >/dev/null
cat "$out"
