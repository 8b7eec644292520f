#!/usr/bin/env bash
# Runs every benchmark against build/ and prints one table of their figures. Build first
# (tools/dev bench does both). Each benchmark prints its own output as it runs and appends its
# closing figures to the rows file named by KELVO_BENCH_ROWS (format in table_rows.sh); the
# table at the end is made from that file. Many minutes, most of them the engine's.
# BENCH_QUICK=1 runs a short version of each (to check this script, not to measure).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/table_rows.sh
bench_bin=build/bench/kelvo_bench
for f in "$bench_bin" build/kelvo-flow; do
  [ -x "$f" ] || { echo "missing $f: build first (tools/dev build)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KELVO_BENCH_ROWS=$work/rows.tsv
: >"$KELVO_BENCH_ROWS"

quick=${BENCH_QUICK:-}
engine_args=()
desktop_args=()
if [ -n "$quick" ]; then
  export IDLE_SECONDS=${IDLE_SECONDS:-3} RUNS=${RUNS:-3} RELEASE_RUNS=${RELEASE_RUNS:-1} RELEASE_MODEL=${RELEASE_MODEL:-tiny}
  engine_args=(--benchmark_filter='EncoderPass/threads:1|BeamDecode/threads:1')
  desktop_args=(build/bench/desktop/kelvo_desktop_bench --benchmark_filter='Sim/(100|200)$')
fi
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== invoke round trip (10,000 calls each, one keep-alive client)"
"$bench_bin" --benchmark_format=csv >"$work/invoke.csv" 2>"$work/invoke.err" || {
  cat "$work/invoke.err" >&2
  exit 1
}
echo "== idle CPU, event stream open (${IDLE_SECONDS:-30} s)"
bash bench/idle_cpu.sh >"$work/idle.txt"
echo "== idle CPU, just after a call on a kept-alive connection (${IDLE_SECONDS:-30} s)"
bash bench/idle_cpu.sh --after-call >"$work/idle_after_call.txt"
echo "== start to page served (${RUNS:-20} runs)"
bash bench/startup.sh >"$work/startup.txt"
echo "== start to address line with the real desktop facilities, --serve (${RUNS:-20} runs)"
KELVO_CORE_MODE=--serve bash bench/startup.sh >"$work/startup_serve.txt"

# value KEY FILE: the value of KEY=VALUE in a line of FILE.
value() { tr ' ' '\n' <"$2" | sed -n "s/^$1=//p" | head -n 1; }
# invoke_counter CASE COLUMN [FORMAT]: a column of kelvo_bench's CSV row for CASE.
invoke_counter() {
  awk -F, -v c="$1" -v col="\"$2\"" -v fmt="${3:-%.3f}" '
    NR == 1 || /^name,/ { for (i = 1; i <= NF; i++) if ($i == col || $i == substr(col, 2, length(col) - 2)) k = i; next }
    index($1, "invoke_round_trip/" c "/") { if ($9 == "true") print "error"; else printf fmt, $k }' "$work/invoke.csv"
}

table_heading "core process: command bridge, idle cost, start-up"
for c in set_bar_hit_rects debug_log; do
  table_row "invoke $c, p50 (ms)" "$(invoke_counter "$c" p50_ms)" "" "" "< 0.3"
  table_row "invoke $c, p99 (ms)" "$(invoke_counter "$c" p99_ms)" "" "" "< 2"
  table_row "  connections opened over 10,000 calls" "$(invoke_counter "$c" connections %d)"
done
table_row "idle CPU, event stream open (% of a core)" "$(value idle_cpu_percent "$work/idle.txt")" "" "" "< 0.1"
table_row "idle CPU, just after a call (% of a core)" "$(value idle_cpu_percent "$work/idle_after_call.txt")" "" "" "< 0.1"
rss_mib=$(awk -v k="$(value rss_kib "$work/idle.txt")" 'BEGIN { if (k ~ /^[0-9]+$/) printf "%.1f", k / 1024 }')
table_row "idle resident memory, VmRSS (MiB)" "$rss_mib" "" "" "< 20"
table_row "start to address line, median (ms)" "$(value address_median_ms "$work/startup.txt")" "" "" "< 100"
table_row "start to address line, max (ms)" "$(value address_max_ms "$work/startup.txt")" "" "" "< 100"
table_row "  the same with --serve, median (ms)" "$(value address_median_ms "$work/startup_serve.txt")" "" "" "< 100"
table_row "  the same with --serve, max (ms)" "$(value address_max_ms "$work/startup_serve.txt")" "" "" "< 100"
table_row "start to page served, median (ms)" "$(value page_median_ms "$work/startup.txt")"
table_row "start to page served, max (ms)" "$(value page_max_ms "$work/startup.txt")"

# subsystem HEADING COMMAND...: runs one subsystem's benchmark under its heading. A failed one
# becomes a FAILED row and the run goes on to the next; the status at the end tells.
failed=()
subsystem() {
  local heading=$1 status=0
  shift
  echo
  echo "== $heading"
  table_heading "$heading"
  "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$heading: the benchmark failed (exit $status)" >&2
    table_row "the benchmark failed (exit $status): its output is above" "" "" "" "" FAILED
    failed+=("$heading")
  fi
}
subsystem "dictation: 16 kHz converter against libsoxr" build/bench/dictation/dictation_bench
subsystem "dictation engine on the base-sized random model (written into build/ on the first run)" \
  build/bench/dictation/dictation_engine_bench "${engine_args[@]}"
subsystem "desktop: paste and focused field (sim, and Linux under Xvfb)" bash bench/desktop/run.sh "${desktop_args[@]}"
subsystem "cloud: 100 sequential polish calls against the stand-in" build/bench/cloud/cloud_bench
subsystem "a dictation on --sim: key release to paste keystroke against the decode alone" \
  node bench/page/release_to_paste.mjs

echo
echo "== every figure${quick:+ (BENCH_QUICK: short runs, not measurements)}"
table_status=0
print_table "$KELVO_BENCH_ROWS" || table_status=$?
echo
echo "load average while measuring: $load_at_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end, on $(nproc) cores"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: $(printf '%s; ' "${failed[@]}")" >&2
  exit 1
fi
exit "$table_status"
