// 100 sequential polish calls against the stand-in on loopback: the client's own
// overhead per call (round trip less the time inside the stand-in's handler) and
// how many TCP connections the calls opened (the pooled client should need one). The figures
// also go into bench/run.sh's table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/table_rows.h"
#include "cloud/kelvo_server/device_id.h"
#include "cloud/kelvo_server/endpoints.h"
#include "cloud/kelvo_server/engine_requests.h"
#include "stand_in.h"

namespace kelvo {
namespace {

// Also the iteration count passed to BENCHMARK and the count in the connections row's label.
constexpr int calls = 100;

// Each polish writes a "[polish]" line to descriptor 1; keep them out of the results.
struct QuietStdout {
    // Stays -1 when dup fails, and the destructor then leaves descriptor 1 as it is.
    int saved = -1;
    QuietStdout() {
        // Flushed before the redirect so output already buffered reaches the real standard output,
        // not /dev/null.
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        // If /dev/null cannot be opened, descriptor 1 is left unchanged and the polish lines still
        // show.
        int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDOUT_FILENO);
            ::close(null_fd);
        }
    }
    ~QuietStdout() {
        if (saved >= 0) {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
    }
};

void polish_round_trip(benchmark::State& state) {
    test::StandIn service;
    // Every POST /polish gets this fixed 200 answer.
    service.on("POST", "/polish", {200, R"({"text":"Hello there, Bo.","engine":"bench","ms":{"polish":0}})"});
    // All endpoints point at the loopback service's origin, so each call stays on this machine.
    cloud::set_endpoints_for_tests(cloud::Endpoints{service.origin(), service.origin(), "key", service.origin()});
    cloud::set_device_id_for_tests(std::string(64, 'a'));
    const nlohmann::json args = {{"transcript", "so um hello there bo"}, {"style", "casual"}, {"mode", "dictation"},
                                 {"appPackage", "org.gnome.Mail"}, {"appLabel", "Mail"}, {"appKind", "email"},
                                 {"fieldHint", "Message"}, {"beforeText", "Dear Bo,"}, {"vocabulary", {"Kelvo"}},
                                 {"folders", {"Ideas", "Work"}}};
    std::vector<double> round_trip_us;
    bool failed = false;
    {
        QuietStdout quiet;
        // Each iteration makes one call, timed on its own so percentiles can be taken afterwards.
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            auto result = cloud::polish(args);
            round_trip_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            // A failure does not end the loop; all 100 calls still run and the case is marked
            // failed afterwards.
            failed = failed || !result.ok();
        }
    }
    if (failed) state.SkipWithError("a polish call failed");
    std::set<int> connections;
    // Each TCP connection has its own client port, so distinct remote ports count connections; a
    // client reusing one connection shows a single port.
    for (const auto& r : service.requests()) connections.insert(r.remote_port);
    const double total_us = [&] {
        double t = 0;
        for (double v : round_trip_us) t += v;
        return t;
    }();
    // The handler time is the total over every request, not a per-call figure.
    const double handler_us = std::chrono::duration<double, std::micro>(service.handler_time()).count();
    std::sort(round_trip_us.begin(), round_trip_us.end());
    // With 100 sorted samples the p50 is index 50 and the p99 is index 99, which is the slowest
    // call.
    const double p50_us = round_trip_us[round_trip_us.size() / 2];
    const double p99_us = round_trip_us[round_trip_us.size() * 99 / 100];
    // For example, round trips that sum to 5000 us with 1000 us spent in the handler give (5000 -
    // 1000) / 100 = 40 us per call.
    const double overhead_us = (total_us - handler_us) / static_cast<double>(round_trip_us.size());
    state.counters["round_trip_p50_us"] = p50_us;
    state.counters["round_trip_p99_us"] = p99_us;
    state.counters["client_overhead_us"] = overhead_us;
    state.counters["stand_in_us"] = handler_us / static_cast<double>(round_trip_us.size());
    state.counters["tcp_connections"] = static_cast<double>(connections.size());
    if (!failed) {
        bench::keep_row(bench::plain_row("polish call, the client's own overhead (us)", overhead_us));
        bench::keep_row(bench::plain_row("polish call round trip, p50 (us)", p50_us));
        bench::keep_row(bench::plain_row("polish call round trip, p99 (us)", p99_us));
        // The expected value "1" and the pass flag are set here, so the table marks the row as
        // passing only with exactly one connection.
        bench::keep_row({"TCP connections for 100 calls", static_cast<double>(connections.size()), "", std::nullopt, "1",
                         connections.size() == 1, 0});
    }
    // The overrides are set back to nullopt so that later benchmarks in the same binary do not
    // inherit them.
    service.stop();
    cloud::set_device_id_for_tests(std::nullopt);
    cloud::set_endpoints_for_tests(std::nullopt);
}
BENCHMARK(polish_round_trip)->Iterations(calls)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
