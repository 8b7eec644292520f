// Our own cost of the desktop commands, apart from the fixed waits they are asked to keep:
// a paste into the application already in front (command to keystroke), and the field
// context read, of a short entry and of a document of about a megabyte (only the text
// around the caret is read, so both should cost alike). The sim cases run anywhere; the
// Linux cases need the environment of tests/desktop/insertion_desktop.sh (see run.sh here).
// Each case's mean also goes into bench/run.sh's table.
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include <benchmark/benchmark.h>

#include <thread>

#include "bench/table_rows.h"
#include "app/bridge/dispatcher.h"
#include "app/bridge/handlers.h"
#include "app/handle.h"
#include "app/command_modules.h"
#include "insertion/field_context.h"
#include "insertion/paste.h"
#include "platform/headless_shell.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/x11_support.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_process_runner.h"

namespace kelvo {
namespace {

// Sleeps return at once: what is left of a paste is the core's own work.
struct NoWaitClock final : platform::Clock {
    std::chrono::steady_clock::time_point monotonic_now() override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
    void sleep_for(std::chrono::nanoseconds) override {}
};

using Steady = std::chrono::steady_clock;

// The mean of one iteration since `started`, for run.sh's table; nothing when the case failed.
void keep_mean(const benchmark::State& state, const std::string& figure, Steady::time_point started, bool in_ms) {
    if (state.error_occurred() || state.iterations() == 0) return;
    const double us = std::chrono::duration<double, std::micro>(Steady::now() - started).count() /
                      static_cast<double>(state.iterations());
    bench::keep_row(bench::plain_row(figure + (in_ms ? " (ms)" : " (us)"), in_ms ? us / 1000 : us, 2));
}

std::string chars(std::int64_t n) { return n == 1 << 20 ? "1 Mi chars" : std::to_string(n) + " chars"; }

bridge::Answer call(const std::string& name, const nlohmann::ordered_json& args) {
    std::promise<bridge::Answer> done;
    auto answer = done.get_future();
    bridge::invoke({}, name, args, [&](const bridge::Answer& a) { done.set_value(a); });
    return answer.get();
}

void BM_PasteIntoFrontApplicationSim(benchmark::State& state) {
    NoWaitClock clock;
    platform::HeadlessShell shell({});
    platform::SimProcessRunner processes;
    platform::SimDesktop desktop(clock);
    desktop.set_front(platform::FrontApp{"Notes", "com.apple.Notes", 501});
    app::Handle h{&shell, &processes, &clock};
    h.desktop = desktop.desktop();
    app::set_handle(h);
    app::install_all_commands();
    const nlohmann::json args = {{"text", std::string(static_cast<std::size_t>(state.range(0)), 'x')},
                                 {"targetApp", "Notes"},
                                 {"targetBundleId", "com.apple.Notes"}};
    const auto started = Steady::now();
    for (auto _ : state) {
        auto a = call("inject_text_into_active_app", args);
        if (!a.ok || a.value != true) state.SkipWithError("the paste failed");
    }
    keep_mean(state, "paste, sim, " + chars(state.range(0)), started, false);
    app::set_handle({});
}
BENCHMARK(BM_PasteIntoFrontApplicationSim)->Arg(200)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_FocusedTextFieldSim(benchmark::State& state) {
    NoWaitClock clock;
    platform::SimDesktop desktop(clock);
    desktop.set_front(platform::FrontApp{"Notes", "com.apple.Notes", 501});
    platform::SimElement e;
    e.role = "AXTextArea";
    e.value = std::u16string(static_cast<std::size_t>(state.range(0)), u'a');
    e.range = platform::TextRange{state.range(0), 0};
    desktop.set_element(501, e);
    const auto started = Steady::now();
    for (auto _ : state) benchmark::DoNotOptimize(insertion::read_field_context(desktop, desktop, "com.apple.Notes"));
    keep_mean(state, "focused text field, sim, " + chars(state.range(0)), started, false);
}
BENCHMARK(BM_FocusedTextFieldSim)->Arg(100)->Arg(10'000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Brings the test window titled "Kelvo desktop NAME" to the front; false when it did not come.
bool focus_test_window(const std::string& name) {
    auto d = platform::x11::open_display();
    if (!d) return false;
    Display* dpy = d.get();
    Window target = 0;
    for (Window w : platform::x11::client_windows(dpy))
        if (platform::x11::text_property(dpy, w, "_NET_WM_NAME") == "Kelvo desktop " + name) target = w;
    if (!target) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = platform::x11::atom(dpy, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // as a pager asks
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
    for (int i = 0; i < 100 && platform::x11::active_window(dpy) != target; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the application takes the focus after the window
    return platform::x11::active_window(dpy) == target;
}

// Against the GTK windows of tests/desktop/entry_window.py, through X11 and AT-SPI: the entry
// "first" (Arg 0) and the text view of about a megabyte "document" (Arg 1).
void BM_FocusedTextFieldLinux(benchmark::State& state) {
    if (!std::getenv("KELVO_TEST_WINDOW_PID")) {
        state.SkipWithError("run through bench/desktop/run.sh (needs the test desktop)");
        return;
    }
    if (!focus_test_window(state.range(0) == 0 ? "first" : "document")) {
        state.SkipWithError("the test window did not come to the front");
        return;
    }
    platform::PosixProcessRunner runner;
    platform::LinuxDesktop linux_desktop(runner, "Kelvo Flow", "", "", "/nonexistent");
    auto d = linux_desktop.desktop();
    const auto front = d.apps->front_app().app;
    if (!front) {
        state.SkipWithError("no front application");
        return;
    }
    const auto started = Steady::now();
    for (auto _ : state) {
        auto f = insertion::read_field_context(*d.apps, *d.accessibility, front->bundle_id);
        if (!f.found) state.SkipWithError("the field was not found");
    }
    keep_mean(state, state.range(0) == 0 ? "focused text field, Linux, GTK entry" : "focused text field, Linux, 1 MB text view",
              started, true);
}
BENCHMARK(BM_FocusedTextFieldLinux)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A paste into the GTK entry in front: X11 clipboard ownership, front query, XTest keystroke.
void BM_PasteIntoFrontApplicationLinux(benchmark::State& state) {
    if (!std::getenv("KELVO_TEST_WINDOW_PID")) {
        state.SkipWithError("run through bench/desktop/run.sh (needs the test desktop)");
        return;
    }
    if (!focus_test_window("first")) {
        state.SkipWithError("the test window did not come to the front");
        return;
    }
    NoWaitClock clock;
    platform::PosixProcessRunner runner;
    platform::LinuxDesktop linux_desktop(runner, "Kelvo Flow", "", "", "/nonexistent");
    const auto d = linux_desktop.desktop();
    const auto front = d.apps->front_app().app;
    if (!front) {
        state.SkipWithError("no front application");
        return;
    }
    const auto started = Steady::now();
    for (auto _ : state) {
        auto a = insertion::paste_text(d, clock, "x", front->name, front->bundle_id);
        if (!a.sent) state.SkipWithError("the paste was not sent");
    }
    keep_mean(state, "paste, Linux, GTK entry", started, true);
}
BENCHMARK(BM_PasteIntoFrontApplicationLinux)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kelvo
