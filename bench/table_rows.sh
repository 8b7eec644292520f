#!/usr/bin/env bash
# The rows of bench/run.sh's one table, for the shell benchmarks, and the table itself.
# A rows file holds one line per figure, tab-separated:
#   figure, ours, anchor name, anchor value, ratio (ours / anchor), aim, verdict
# (empty fields allowed), and "# HEADING" lines that start a subsystem's group.
# Sourced for its functions; run as `bash bench/table_rows.sh ROWS_FILE` it prints the table.

# table_heading TEXT: starts a group in $KELVO_BENCH_ROWS.
table_heading() {
  [ -n "${KELVO_BENCH_ROWS:-}" ] || return 0
  printf '# %s\n' "${1//[$'\t\r\n']/ }" >>"$KELVO_BENCH_ROWS"
}

# table_row FIGURE OURS [ANCHOR_NAME ANCHOR AIM VERDICT]: appends one row to $KELVO_BENCH_ROWS.
# The ratio is ours / anchor when both are numbers. Without VERDICT, an aim "< N", "<= N" or
# "N" decides it; a figure that is not a number then misses its aim.
table_row() {
  [ -n "${KELVO_BENCH_ROWS:-}" ] || return 0
  # Through the environment, not -v: awk would read backslashes in -v values as escapes.
  ROW_FIGURE=$1 ROW_OURS=${2:-} ROW_NAME=${3:-} ROW_ANCHOR=${4:-} ROW_AIM=${5:-} ROW_VERDICT=${6:-} awk '
    function number(v) { return v ~ /^-?[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?$/ }
    function cell(v) { gsub(/[\t\r\n]/, " ", v); return v }
    BEGIN {
      ours = ENVIRON["ROW_OURS"]; anchor = ENVIRON["ROW_ANCHOR"]; aim = ENVIRON["ROW_AIM"]
      verdict = ENVIRON["ROW_VERDICT"]
      ratio = ""
      if (number(ours) && number(anchor) && anchor + 0 != 0) ratio = sprintf("%.2f", ours / anchor)
      limit = aim
      op = "="
      if (sub(/^<= */, "", limit)) op = "<="
      else if (sub(/^< */, "", limit)) op = "<"
      if (verdict == "" && number(limit)) {
        if (!number(ours)) met = 0
        else if (op == "<") met = ours + 0 < limit + 0
        else if (op == "<=") met = ours + 0 <= limit + 0
        else met = ours + 0 == limit + 0
        verdict = met ? "met" : "MISSED"
      }
      printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", cell(ENVIRON["ROW_FIGURE"]), cell(ours), cell(ENVIRON["ROW_NAME"]),
        cell(anchor), ratio, cell(aim), cell(verdict) >>ENVIRON["KELVO_BENCH_ROWS"]
    }'
}

# print_table FILE: the table, grouped under the headings, columns as wide as their widest
# cell; the anchor is its name and its value. A line that is neither a heading nor a row of seven fields is reported on standard
# error and the status is 1.
print_table() {
  awk -F '\t' '
    function width(i, v) { if (length(v) > w[i]) w[i] = length(v) }
    /^# / { n++; kind[n] = "heading"; text[n] = substr($0, 3); next }
    /^$/ { next }
    NF != 7 { printf "bench table: line %d is not a row of seven tab-separated fields: %s\n", NR, $0 > "/dev/stderr"; bad = 1; next }
    {
      n++; kind[n] = "row"
      for (i = 1; i <= 7; i++) { c[n, i] = $i; width(i, $i) }
    }
    END {
      split("figure|ours|anchor||ratio|aim|verdict", title, "|")
      for (i = 1; i <= 7; i++) width(i, title[i])
      format = "  %-" w[1] "s  %" w[2] "s  %-" w[3] "s %" w[4] "s  %" w[5] "s  %-" w[6] "s  %s\n"
      printf format, title[1], title[2], title[3], title[4], title[5], title[6], title[7]
      for (k = 1; k <= n; k++) {
        if (kind[k] == "heading") {
          printf "\n== %s\n", text[k]
          if (k == n || kind[k + 1] == "heading") print "  (no figures)"
        } else {
          line = sprintf(format, c[k, 1], c[k, 2], c[k, 3], c[k, 4], c[k, 5], c[k, 6], c[k, 7])
          sub(/ +\n$/, "\n", line)
          printf "%s", line
        }
      }
      exit bad
    }' "$1"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  print_table "${1:?usage: bash bench/table_rows.sh ROWS_FILE}"
fi
