#pragma once
// Closing figures of a benchmark as rows of the one table bench/run.sh prints. When
// KELVO_BENCH_ROWS names a file, the rows are appended to it, one line each, tab-separated:
//   figure, ours, anchor name, anchor value, ratio (ours / anchor), aim, verdict
// Empty fields are allowed; the ratio is filled in only when both figures are there.
#include <optional>
#include <string>
#include <vector>

namespace kelvo::bench {

struct Row {
    std::string figure;               // with its unit, e.g. "converter 48 kHz (ms)"
    std::optional<double> ours;       // empty: not measured in this run
    std::string anchor_name;          // what it is compared with; empty when nothing
    std::optional<double> anchor;
    std::string aim;                  // as people read it, e.g. "<= 1500" or "ratio <= 1.0"
    std::optional<bool> met;          // empty when there is no aim or no figure to judge
    int decimals = 1;                 // of ours and the anchor; the ratio always has 2
};

// A figure with nothing to compare it with and no aim.
Row plain_row(std::string figure, std::optional<double> ours, int decimals = 1);

// The row as one line (no newline). Tabs and line breaks inside texts become spaces.
std::string row_line(const Row& row);

// Keeps a row for append_kept_rows. A later row of the same figure replaces the earlier one:
// a benchmark body runs more than once while the library settles its iteration count, and
// the last run is the one reported.
void keep_row(Row row);

// Appends rows to the file KELVO_BENCH_ROWS names. Nothing to do (true) when it is unset;
// false, with a line on standard error, when the file cannot be written.
bool append_rows(const std::vector<Row>& rows);
bool append_kept_rows();

// A benchmark program's whole main: runs the benchmarks as benchmark_main does, then appends
// the kept rows. 1 when the arguments are wrong or the rows could not be written.
int run_benchmarks_and_append_rows(int argc, char** argv);

}  // namespace kelvo::bench
