// The main of a benchmark program whose figures go into bench/run.sh's table.
#include "bench/table_rows.h"

int main(int argc, char** argv) { return kelvo::bench::run_benchmarks_and_append_rows(argc, argv); }
