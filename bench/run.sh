#!/usr/bin/env bash
# Runs every benchmark against build/ and prints one table. Build first
# (tools/dev bench does both). About a minute and a half when calls are fast;
# the call count is fixed, so slow calls make it longer.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_bin=build/bench/kelvo_bench
for f in "$bench_bin" build/kelvo-flow; do
  [ -x "$f" ] || { echo "missing $f: build first (tools/dev build)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== invoke round trip (10,000 calls each, one keep-alive client)"
"$bench_bin" --benchmark_format=csv >"$work/invoke.csv" 2>"$work/invoke.err" || {
  cat "$work/invoke.err" >&2
  exit 1
}
echo "== idle CPU, event stream open (30 s)"
bash bench/idle_cpu.sh >"$work/idle.txt"
echo "== idle CPU, just after a call on a kept-alive connection (30 s)"
bash bench/idle_cpu.sh --after-call >"$work/idle_after_call.txt"
echo "== start to page served (20 runs)"
bash bench/startup.sh >"$work/startup.txt"
echo "== start to address line with the real desktop facilities, --serve (20 runs)"
KELVO_CORE_MODE=--serve bash bench/startup.sh >"$work/startup_serve.txt"

# value KEY FILE: the value of KEY=VALUE in a line of FILE.
value() { tr ' ' '\n' <"$2" | sed -n "s/^$1=//p" | head -n 1; }
# invoke_counter CASE COLUMN [FORMAT]: a column of kelvo_bench's CSV row for CASE.
invoke_counter() {
  awk -F, -v c="$1" -v col="\"$2\"" -v fmt="${3:-%.3f}" '
    NR == 1 || /^name,/ { for (i = 1; i <= NF; i++) if ($i == col || $i == substr(col, 2, length(col) - 2)) k = i; next }
    index($1, "invoke_round_trip/" c "/") { if ($9 == "true") print "error"; else printf fmt, $k }' "$work/invoke.csv"
}
# verdict VALUE AIM: "met" when VALUE < AIM.
verdict() { awk -v v="$1" -v a="$2" 'BEGIN { print (v != "" && v + 0 < a + 0) ? "met" : "MISSED" }'; }

bh50=$(invoke_counter set_bar_hit_rects p50_ms); bh99=$(invoke_counter set_bar_hit_rects p99_ms)
dl50=$(invoke_counter debug_log p50_ms); dl99=$(invoke_counter debug_log p99_ms)
idle=$(value idle_cpu_percent "$work/idle.txt")
idle_call=$(value idle_cpu_percent "$work/idle_after_call.txt")
rss=$(value rss_kib "$work/idle.txt")

echo
printf '%-40s %-22s %-12s %s\n' figure value aim verdict
row() { printf '%-40s %-22s %-12s %s\n' "$@"; }
row "invoke set_bar_hit_rects p50 / p99" "$bh50 / $bh99 ms" "0.3 / 2 ms" "$(verdict "$bh50" 0.3) / $(verdict "$bh99" 2)"
row "invoke debug_log p50 / p99" "$dl50 / $dl99 ms" "0.3 / 2 ms" "$(verdict "$dl50" 0.3) / $(verdict "$dl99" 2)"
row "idle CPU, event stream open" "$idle %" "0.1 %" "$(verdict "$idle" 0.1)"
row "idle CPU, just after a call" "$idle_call %" "0.1 %" "$(verdict "$idle_call" 0.1)"
rss_mib=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
row "idle resident memory (VmRSS)" "$rss_mib MiB" "20 MiB" "$(verdict "$rss_mib" 20)"
a50=$(value address_median_ms "$work/startup.txt"); amax=$(value address_max_ms "$work/startup.txt")
row "start to address line, median / max" "$a50 / $amax ms" "100 ms" "$(verdict "$a50" 100) / $(verdict "$amax" 100)"
s50=$(value address_median_ms "$work/startup_serve.txt"); smax=$(value address_max_ms "$work/startup_serve.txt")
row "  the same with --serve" "$s50 / $smax ms" "100 ms" "$(verdict "$s50" 100) / $(verdict "$smax" 100)"
row "start to page served, median / max" \
  "$(value page_median_ms "$work/startup.txt") / $(value page_max_ms "$work/startup.txt") ms" "-" "-"
echo "connections opened by the one client over 10,000 calls: set_bar_hit_rects $(invoke_counter set_bar_hit_rects connections %d)," \
  "debug_log $(invoke_counter debug_log connections %d)"
echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# The subsystems' own benchmarks, each printing its own table.
echo
echo "== 16 kHz converter against libsoxr"
build/bench/dictation/dictation_bench
echo "== dictation engine on the base-sized random model (written into build/ on the first run)"
build/bench/dictation/dictation_engine_bench
echo "== desktop: paste and focused field (sim, and Linux under Xvfb)"
bash bench/desktop/run.sh
echo "== cloud: 100 sequential polish calls against the stand-in"
build/bench/cloud/cloud_bench
echo "== a dictation on --sim: key release to paste keystroke against the decode alone"
node bench/page/release_to_paste.mjs
