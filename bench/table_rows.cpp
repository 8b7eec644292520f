/*
 * Collects benchmark figures as Row values and writes them as tab-separated lines to the file
 * KELVO_BENCH_ROWS names. Benchmark bodies call keep_row, which stores rows in one process-wide
 * list behind a mutex. run_benchmarks_and_append_rows runs every benchmark first and only then
 * appends that list, so each figure is written once, with its last value. row_line formats one
 * row, and append_rows writes any list of rows.
 */
#include "bench/table_rows.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <benchmark/benchmark.h>

namespace kelvo::bench {
namespace {

// Tabs and line breaks would split a field or a row of the tab-separated output, so each one
// becomes a space.
std::string one_cell(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// A missing value gives an empty field; otherwise the value is fixed-point with the given
// decimals, so 12.345 with 1 decimal gives "12.3".
std::string number(std::optional<double> v, int decimals) {
    if (!v) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *v);
    return text;
}

// The mutex makes keep_row and append_kept_rows exclusive over the same list.
struct Kept {
    std::mutex mutex;
    std::vector<Row> rows;
};
// Function-local static, so the list is built on first use, whatever order other statics are set
// up in.
Kept& kept() {
    static Kept k;
    return k;
}

}  // namespace

Row plain_row(std::string figure, std::optional<double> ours, int decimals) {
    // Every comparison field is left empty, so row_line prints blanks and no ratio or verdict.
    return Row{std::move(figure), ours, "", std::nullopt, "", std::nullopt, decimals};
}

std::string row_line(const Row& row) {
    std::optional<double> ratio;
    // The ratio needs both figures and a nonzero anchor. Ours 900 against an anchor of 1500 gives
    // 0.60; any missing piece leaves the field empty.
    if (row.ours && row.anchor && *row.anchor != 0) ratio = *row.ours / *row.anchor;
    std::string verdict;
    if (row.met) verdict = *row.met ? "met" : "MISSED";
    return one_cell(row.figure) + '\t' + number(row.ours, row.decimals) + '\t' + one_cell(row.anchor_name) + '\t' +
           number(row.anchor, row.decimals) + '\t' + number(ratio, 2) + '\t' + one_cell(row.aim) + '\t' + verdict;
}

void keep_row(Row row) {
    auto& k = kept();
    std::lock_guard lock(k.mutex);
    // Linear search by figure text; a match is overwritten, so each figure appears once.
    for (auto& r : k.rows)
        if (r.figure == row.figure) {
            r = std::move(row);
            return;
        }
    k.rows.push_back(std::move(row));
}

bool append_rows(const std::vector<Row>& rows) {
    const char* path = std::getenv("KELVO_BENCH_ROWS");
    // An unset or empty variable means nothing is written, and that counts as success.
    if (!path || !*path) return true;
    std::FILE* f = std::fopen(path, "a");
    if (!f) {
        std::fprintf(stderr, "cannot append the table rows to %s: %s\n", path, std::strerror(errno));
        return false;
    }
    bool ok = true;
    // Writing goes on after a failed line, and ok only remembers the failure. fclose is checked
    // too, since buffered data is flushed there.
    for (const auto& row : rows) ok = std::fprintf(f, "%s\n", row_line(row).c_str()) > 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "writing the table rows to %s failed\n", path);
    return ok;
}

bool append_kept_rows() {
    auto& k = kept();
    // The lock is held during the file write, so no row is kept or replaced while the list is
    // being written.
    std::lock_guard lock(k.mutex);
    return append_rows(k.rows);
}

int run_benchmarks_and_append_rows(int argc, char** argv) {
    // Initialize removes the arguments it recognises; any left over are reported, and the program
    // returns 1 before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Rows are appended only after every benchmark has run and the library has shut down, so the
    // last kept value of each figure is the one written.
    return append_kept_rows() ? 0 : 1;
}

}  // namespace kelvo::bench
