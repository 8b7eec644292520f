// Round trip of one call through the browser transport: a keep-alive HTTP
// client on loopback posts to /invoke, as the page in a browser tab does.
// Each call is timed on its own so the tail (p99) is visible, not just the mean.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/bridge/browser_transport.h"
#include "app/command_modules.h"
#include "app/config.h"
#include "app/handle.h"
#include "platform/headless_shell.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_process_runner.h"

namespace kelvo {
namespace {

// The core as the process wires it without a display, but in this process.
struct InProcessCore {
    platform::HeadlessShell shell{config::window_states()};
    platform::SimClock clock;
    platform::SimProcessRunner processes;
    bridge::BrowserTransport transport;

    std::optional<std::string> start() {
        app::set_handle({&shell, &processes, &clock});
        app::install_all_commands();
        return transport.start(0);
    }
    ~InProcessCore() {
        transport.stop();
        clock.release_all();
        app::set_handle({});
    }
};

// debug_log writes a line per call to descriptor 1; ten thousand of them would bury the results.
class StdoutToDevNull {
public:
    StdoutToDevNull() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
        if (null_fd >= 0) ::close(null_fd);
    }
    ~StdoutToDevNull() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    StdoutToDevNull(const StdoutToDevNull&) = delete;
    StdoutToDevNull& operator=(const StdoutToDevNull&) = delete;

private:
    int saved_ = -1;
};

double percentile_ms(std::vector<double>& seconds, double fraction) {
    if (seconds.empty()) return 0;
    const auto rank = static_cast<size_t>(fraction * static_cast<double>(seconds.size() - 1));
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<long>(rank), seconds.end());
    return seconds[rank] * 1e3;
}

void invoke_round_trip(benchmark::State& state, const std::string& body, const std::string& expected_answer) {
    InProcessCore core;
    if (auto error = core.start()) {
        state.SkipWithError(error->c_str());
        return;
    }
    StdoutToDevNull quiet;

    // Counted once per new socket: shows whether the one connection really stayed open.
    int connections = 0;
    httplib::Client client("127.0.0.1", core.transport.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as browsers do
    client.set_read_timeout(10);
    client.set_socket_options([&connections](socket_t) { ++connections; });
    const httplib::Headers headers{{"Authorization", "Bearer " + core.transport.token()}};

    // Warm-up, untimed: the first connection and first allocations are not what a session feels.
    for (int i = 0; i < 100; ++i) client.Post("/invoke", headers, body, "application/json");
    connections = 0;

    std::vector<double> seconds;
    seconds.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto res = client.Post("/invoke", headers, body, "application/json");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (!res || res->status != 200 || res->body != expected_answer) {
            state.SkipWithError(res ? ("unexpected answer: " + res->body).c_str() : "no answer");
            break;
        }
        state.SetIterationTime(took.count());
        seconds.push_back(took.count());
    }

    state.counters["p50_ms"] = percentile_ms(seconds, 0.50);
    state.counters["p99_ms"] = percentile_ms(seconds, 0.99);
    state.counters["max_ms"] = percentile_ms(seconds, 1.0);
    state.counters["connections"] = connections;
}

BENCHMARK_CAPTURE(invoke_round_trip, set_bar_hit_rects, std::string(R"({"cmd":"set_bar_hit_rects","args":{"rects":[]}})"),
                  std::string(R"({"ok":null})"))
    ->Iterations(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(invoke_round_trip, debug_log, std::string(R"({"cmd":"debug_log","args":{"message":"bench"}})"),
                  std::string(R"({"ok":null})"))
    ->Iterations(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
