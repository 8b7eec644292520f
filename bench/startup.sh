#!/usr/bin/env bash
# Start-up time: from starting build/kelvo-flow to its address line and to the first
# successful GET / of its page, over RUNS runs (default 20). Prints median and max, in ms,
# for both (the page served includes one curl start).
#   bash bench/startup.sh   prints "address_median_ms=.. address_max_ms=.. page_median_ms=.. page_max_ms=.."
set -euo pipefail
source "$(dirname "$0")/core_process.sh"

runs=${RUNS:-20}
work=$(mktemp -d)
trap 'stop_core; rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { sort -n | tail -n 1; }
ms() { awk '{ printf "%.1f\n", $1 / 1000 }'; }

address_us=()
page_us=()
for ((run = 0; run < runs; run++)); do
  rm -f "$work/core.log"
  started=$(now_us)
  start_core "$work/core.log"
  printed=$(now_us)
  deadline=$((SECONDS + 10))
  until [ "$(curl -s -o /dev/null -w '%{http_code}' "$CORE_BASE/")" = 200 ]; do
    if [ $SECONDS -ge $deadline ]; then echo "GET / never answered 200 (run $run)" >&2; exit 1; fi
  done
  served=$(now_us)
  stop_core
  address_us+=($((printed - started)))
  page_us+=($((served - started)))
done

a_med=$(printf '%s\n' "${address_us[@]}" | median | ms)
a_max=$(printf '%s\n' "${address_us[@]}" | maximum | ms)
p_med=$(printf '%s\n' "${page_us[@]}" | median | ms)
p_max=$(printf '%s\n' "${page_us[@]}" | maximum | ms)
echo "runs=$runs address_median_ms=$a_med address_max_ms=$a_max page_median_ms=$p_med page_max_ms=$p_max"
