#pragma once
// A shell without a display: windows are records, events go to a sink (the
// browser transport's streams), and the main thread runs a plain task queue.
// The `sim` backend and the Linux backend without a display both use it.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/shell.h"

namespace kelvo::platform {

struct DeliveredEvent {
    std::string target;
    std::string name;
    std::string payload_json;
};

class HeadlessShell : public Shell {
public:
    using EventSink = std::function<void(const DeliveredEvent&)>;

    explicit HeadlessShell(std::vector<WindowState> windows, EventSink sink = {});

    std::optional<WindowState> window(const std::string& label) override;
    void show_window(const std::string& label) override;
    void hide_window(const std::string& label) override;
    Theme window_theme(const std::string& label) override;
    void set_background(const std::string& label, const std::string& hex_colour) override;
    std::optional<std::string> begin_window_drag(const std::string& label) override;
    void set_theme_handler(std::function<void(const std::string&, Theme)> handler) override;
    void deliver_event(const std::string& target, const std::string& name, const std::string& payload_json) override;
    void run_on_main(std::function<void()> task) override;
    int run_event_loop(std::function<void()> setup) override;
    bool request_exit(int code) override;

    // Scripting, for tests and the sim control endpoint.
    std::vector<WindowState> windows();
    void change_theme(Theme theme);  // as if the system appearance changed; handlers run on the main thread
    std::vector<DeliveredEvent> delivered_events();  // the most recent ones, oldest first
    void set_sink(EventSink sink);
    // Runs queued main-thread tasks now (tests that do not run the loop).
    void drain_main_queue();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, WindowState> windows_;
    std::vector<std::string> order_;
    Theme theme_ = Theme::light;
    std::function<void(const std::string&, Theme)> theme_handler_;
    EventSink sink_;
    std::deque<DeliveredEvent> delivered_;
    std::deque<std::function<void()>> tasks_;
    bool exit_requested_ = false;
    int exit_code_ = 0;
};

}  // namespace kelvo::platform
