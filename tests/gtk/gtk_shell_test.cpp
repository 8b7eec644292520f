// The desktop shell on a real X display: window state, the hand-off onto the
// GTK main thread, closing, theme changes, the end of the loop, and a page
// talking to the core through the shell.
// Needs a display: run under `xvfb-run -a dbus-run-session --`; skipped without one.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bridge/handlers.h"
#include "app/bridge/window_transport.h"
#include "app/config.h"
#include "app/handle.h"
#include "platform/linux/gtk_shell.h"

namespace {

using kelvo::platform::GtkShell;
using kelvo::platform::Theme;

using kelvo::platform::PageFile;
using kelvo::platform::PageReply;
using nlohmann::json;

// A page of the test's own: it reports every answer and event it is given back
// through the message handler, as {"report": ...}.
constexpr std::string_view reporting_page = R"(<!doctype html><title>test page</title><script>
const post = (message) => window.webkit.messageHandlers.kelvo.postMessage(message);
window.__kelvo_bridge = {
  answer: (id, reply) => post(JSON.stringify({report: 'answer', id, reply})),
  event: (name, payload) => post(JSON.stringify({report: 'event', name, payload})),
};
if (new URLSearchParams(location.search).get('window') === 'main') {
  post(JSON.stringify({id: 1, cmd: 'bar_hold', args: {}}));
  post('{"id":2,"cmd":"bar_hold","args":{"deep":' + '['.repeat(300) + ']'.repeat(300) + '}}');
  post(JSON.stringify({cmd: 'bar_hold'}));
  post({id: 3, cmd: 'no_such_command'});
  post(JSON.stringify({id: 4, op: 'emit', args: {name: 'bar-state', payload: {phase: 'listening', folders: ['B', 'A']}}}));
  post(JSON.stringify({id: 5, op: 'emit', args: {name: 'voice-gesture', payload: {}}}));
  post(JSON.stringify({report: 'loaded'}));
}
</script>)";

class GtkShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display";
        char pattern[] = "/tmp/kelvo-gtk-shell-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data_dir_ = pattern;
        kelvo::platform::GtkShellOptions options;
        options.windows.assign(kelvo::config::windows.begin(), kelvo::config::windows.end());
        options.data_dir = data_dir_;
        options.application_name = "Kelvo Flow";
        options.page_files = [](std::string_view path) -> std::optional<PageFile> {
            if (path != "index.html") return std::nullopt;
            return PageFile{"text/html", reporting_page};
        };
        options.on_message = [this](const std::string& label, std::string_view message, PageReply reply) {
            const json m = json::parse(message, nullptr, false);
            if (m.is_object() && m.contains("report")) {
                std::lock_guard lock(reports_mutex_);
                reports_.push_back({label, m});
                return;
            }
            kelvo::bridge::on_window_message(label, message, reply);
        };
        options.log = [this](const std::string& line) {
            std::lock_guard lock(reports_mutex_);
            log_.push_back(line);
        };
        std::string error;
        shell_ = GtkShell::create(std::move(options), error);
        ASSERT_TRUE(shell_) << error;
    }

    void TearDown() override {
        shell_.reset();
        if (!data_dir_.empty()) std::filesystem::remove_all(data_dir_);
    }

    // Runs the loop while `body` runs on a worker thread; the worker then ends the loop.
    int run_from_worker(std::function<void()> body, int exit_code = 0) {
        std::thread worker;
        const int code = shell_->run_event_loop([&] {
            worker = std::thread([&] {
                body();
                shell_->request_exit(exit_code);
            });
        });
        worker.join();
        return code;
    }

    // Waits (on a worker, while the loop runs) until `ready` holds for the reports so far.
    template <class Ready>
    std::vector<std::pair<std::string, json>> wait_for_reports(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            {
                std::lock_guard lock(reports_mutex_);
                if (ready(reports_) || std::chrono::steady_clock::now() > deadline) return reports_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string data_dir_;
    std::unique_ptr<GtkShell> shell_;
    std::mutex reports_mutex_;
    std::vector<std::pair<std::string, json>> reports_;  // (window, report) as the page sent them
    std::vector<std::string> log_;
};

std::optional<json> reported(const std::vector<std::pair<std::string, json>>& reports, const json& what) {
    for (const auto& [label, report] : reports) {
        bool match = true;
        for (const auto& [key, value] : what.items()) match = match && report.value(key, json()) == value;
        if (match) return report;
    }
    return std::nullopt;
}

// The page's calls reach the core's bridge and its answers come back to the page,
// numbered; the shell applies no rules of its own, so the bridge's checks hold here too.
TEST_F(GtkShellTest, PageCallsAreAnsweredThroughTheCallersHandler) {
    kelvo::bridge::clear_handlers_for_tests();
    kelvo::bridge::register_handler("bar_hold", kelvo::bridge::RunMode::blocking,
                                    [](const kelvo::bridge::CallContext& ctx, const nlohmann::ordered_json&) {
                                        return kelvo::bridge::ok("held in " + ctx.window);
                                    });
    std::vector<std::pair<std::string, json>> reports;
    run_from_worker([&] {
        wait_for_reports([](const auto& r) { return reported(r, {{"report", "loaded"}}).has_value(); });
        shell_->deliver_event("main", "probe", R"({"n":1})");
        shell_->deliver_event("pill", "probe", R"({"n":2})");
        reports = wait_for_reports([](const auto& r) {
            return reported(r, {{"id", 1}}) && reported(r, {{"id", 2}}) && reported(r, {{"id", 3}}) &&
                   reported(r, {{"name", "probe"}, {"payload", {{"n", 1}}}}) &&
                   reported(r, {{"name", "probe"}, {"payload", {{"n", 2}}}});
        });
    });
    auto answer = [&](int id) { return reported(reports, {{"report", "answer"}, {"id", id}}).value_or(json())["reply"]; };
    EXPECT_EQ(answer(1), json({{"ok", "held in main"}}));
    EXPECT_EQ(answer(2), json({{"err", "bad_request: the call nests deeper than 256 levels"}}));
    EXPECT_EQ(answer(3), json({{"err", "unknown_command: there is no command no_such_command"}}));
    // Each event reached only the window it was for.
    std::vector<std::pair<std::string, json>> events;
    for (const auto& [label, report] : reports)
        if (report.value("report", "") == "event") events.emplace_back(label, report["payload"]);
    std::sort(events.begin(), events.end());  // the two views answer independently
    EXPECT_EQ(events, (std::vector<std::pair<std::string, json>>{{"main", {{"n", 1}}}, {"pill", {{"n", 2}}}}));
    kelvo::bridge::clear_handlers_for_tests();
}

// An event one page sends goes through the core to every window, the sender's included.
TEST_F(GtkShellTest, PageEventsReachEveryWindowThroughTheCore) {
    kelvo::app::set_handle({shell_.get()});
    std::vector<std::pair<std::string, json>> reports;
    run_from_worker([&] {
        reports = wait_for_reports([](const auto& r) {
            int seen = 0;
            for (const auto& [label, report] : r) seen += report.value("name", "") == "bar-state";
            return seen == 2 && reported(r, {{"report", "answer"}, {"id", 5}});
        });
    });
    kelvo::app::set_handle({});
    std::vector<std::string> windows;
    for (const auto& [label, report] : reports) {
        if (report.value("name", "") != "bar-state") continue;
        windows.push_back(label);
        EXPECT_EQ(report["payload"], json({{"phase", "listening"}, {"folders", {"B", "A"}}}));
    }
    std::sort(windows.begin(), windows.end());
    EXPECT_EQ(windows, (std::vector<std::string>{"main", "pill"}));
    auto answer = [&](int id) { return reported(reports, {{"report", "answer"}, {"id", id}}).value_or(json())["reply"]; };
    EXPECT_EQ(answer(4), json({{"ok", nullptr}}));
    EXPECT_EQ(answer(5), json({{"err", "forbidden: a page may not send the event 'voice-gesture'"}}));
}

TEST_F(GtkShellTest, ReportsBothWindowsAsConfigured) {
    run_from_worker([&] {
        const auto main = shell_->window("main");
        ASSERT_TRUE(main);
        EXPECT_EQ(main->title, "Kelvo Flow");
        EXPECT_TRUE(main->visible);
        EXPECT_EQ(std::pair(main->width, main->height), std::pair(1140, 800));
        EXPECT_EQ(main->background, "#FDFBE9");

        const auto pill = shell_->window("pill");
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->title, "Kelvo Flow Voice Bar");
        EXPECT_FALSE(pill->visible);
        EXPECT_EQ(std::pair(pill->width, pill->height), std::pair(308, 270));
        EXPECT_EQ(pill->background, "");

        EXPECT_FALSE(shell_->window("nope"));
    });
}

TEST_F(GtkShellTest, OperationsFromOneThreadTakeEffectInOrder) {
    std::vector<int> ran;  // touched on the main thread only
    run_from_worker([&] {
        shell_->show_window("pill");
        EXPECT_TRUE(shell_->window("pill")->visible);
        shell_->hide_window("pill");
        EXPECT_FALSE(shell_->window("pill")->visible);

        shell_->set_background("main", "#121211");
        shell_->set_background("main", "red");  // not a colour: ignored
        EXPECT_EQ(shell_->window("main")->background, "#121211");

        for (int i = 0; i < 200; ++i) shell_->run_on_main([&ran, i] { ran.push_back(i); });
        shell_->window("main");  // returns once everything queued before it has run
        ASSERT_EQ(ran.size(), 200u);
        for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i);
    });
}

// A drag is handed to the main thread and never waited for; a window that cannot be moved
// says why in the shell's log. (A visible window is not dragged here: without a window
// manager GTK would emulate the move with a pointer grab of its own.)
TEST_F(GtkShellTest, WindowDragsAreQueuedAndTheOnesThatCannotMoveAreReported) {
    run_from_worker([&] {
        EXPECT_EQ(shell_->begin_window_drag("pill"), std::nullopt);  // hidden at launch
        EXPECT_EQ(shell_->begin_window_drag("nope"), std::nullopt);
        shell_->window("main");  // returns once the drags queued before it have run
    });
    {
        std::lock_guard lock(reports_mutex_);
        EXPECT_NE(std::find(log_.begin(), log_.end(), "[shell] drag: window 'pill' is hidden"), log_.end());
        EXPECT_NE(std::find(log_.begin(), log_.end(), "[shell] drag: unknown window 'nope'"), log_.end());
    }
    EXPECT_EQ(shell_->begin_window_drag("pill"), "not_available: the windows have closed");
}

TEST_F(GtkShellTest, WorkQueuedOnTheMainThreadWaitsBehindEarlierWork) {
    std::vector<std::string> ran;
    shell_->run_event_loop([&] {
        shell_->run_on_main([&] { shell_->run_on_main([&] { ran.push_back("queued by the first task"); }); });
        shell_->run_on_main([&] { ran.push_back("second task"); });
        shell_->run_on_main([&] { shell_->run_on_main([&] { shell_->request_exit(0); }); });
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"second task", "queued by the first task"}));
}

TEST_F(GtkShellTest, ClosingTheMainWindowHidesItAndTheLoopGoesOn) {
    run_from_worker([&] {
        shell_->run_on_main([] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next) {
                const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
                if (title && std::string(title) == "Kelvo Flow") gtk_window_close(GTK_WINDOW(w->data));
            }
            g_list_free(windows);
        });
        // The close arrives as a delete event on a later turn of the loop.
        bool hidden = false;
        for (int tries = 0; tries < 500 && !hidden; ++tries) {
            hidden = !shell_->window("main")->visible;
            if (!hidden) std::this_thread::yield();
        }
        EXPECT_TRUE(hidden);
        shell_->show_window("main");
        EXPECT_TRUE(shell_->window("main")->visible);
    });
}

TEST_F(GtkShellTest, ThemeHandlerHearsEachChangeOfTheDarkSetting) {
    std::mutex mutex;
    std::vector<std::pair<std::string, Theme>> heard;
    shell_->set_theme_handler([&](const std::string& label, Theme theme) {
        std::lock_guard lock(mutex);
        heard.emplace_back(label, theme);
    });
    auto set = [&](const char* theme_name, bool prefer_dark) {
        shell_->run_on_main([=] {
            g_object_set(gtk_settings_get_default(), "gtk-theme-name", theme_name,
                         "gtk-application-prefer-dark-theme", prefer_dark, nullptr);
        });
        shell_->window("main");  // wait for it
        std::lock_guard lock(mutex);
        return std::exchange(heard, {});
    };
    using Heard = std::vector<std::pair<std::string, Theme>>;
    const Heard dark{{"main", Theme::dark}, {"pill", Theme::dark}};
    const Heard light{{"main", Theme::light}, {"pill", Theme::light}};

    run_from_worker([&] {
        set("Adwaita", false);  // a known start, whatever the machine had
        EXPECT_EQ(shell_->window_theme("main"), Theme::light);
        EXPECT_EQ(set("Adwaita-dark", false), dark);
        EXPECT_EQ(shell_->window_theme("pill"), Theme::dark);
        EXPECT_EQ(set("Adwaita-dark", true), Heard{});  // still dark: nothing to tell
        EXPECT_EQ(set("Adwaita", true), Heard{});
        EXPECT_EQ(set("Adwaita", false), light);
        EXPECT_EQ(set("Custom:Dark", false), dark);
        EXPECT_EQ(set("Adwaita", false), light);
    });
}

TEST_F(GtkShellTest, FirstExitCodeWinsAndWindowCallsAfterTheLoopDoNotBlock) {
    const int code = run_from_worker([&] { EXPECT_TRUE(shell_->request_exit(7)); }, /*exit_code=*/9);
    EXPECT_EQ(code, 7);

    std::optional<kelvo::platform::WindowState> after;
    std::thread late([&] { after = shell_->window("main"); });
    late.join();
    EXPECT_FALSE(after);
}

}  // namespace
