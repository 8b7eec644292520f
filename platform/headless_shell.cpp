/*
 * Stands in for the window shell without any windows: window states sit in a map under one mutex,
 * with their first-given order in `order_`, and events sent to pages are kept (the latest 1000)
 * and passed to a sink. run_on_main queues tasks that run_event_loop runs one at a time on its own
 * thread until request_exit; drain_main_queue runs queued tasks directly for callers that do not
 * run the loop. Theme changes reach the handler through that same queue.
 */
#include "platform/headless_shell.h"

namespace kelvo::platform {
namespace {
constexpr size_t kept_events = 1000;
}

// A duplicate label keeps its last state but appears twice in `order_`, and so twice in windows().
HeadlessShell::HeadlessShell(std::vector<WindowState> windows, EventSink sink) : sink_(std::move(sink)) {
    for (auto& w : windows) {
        order_.push_back(w.label);
        windows_[w.label] = std::move(w);
    }
}

// Returns a copy, so the caller holds no reference into the map.
std::optional<WindowState> HeadlessShell::window(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

// An unknown label is ignored, here and in hide_window and set_background.
void HeadlessShell::show_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = true;
}

std::optional<std::string> HeadlessShell::begin_window_drag(const std::string&) {
    // A tab in a browser is moved by the browser, not by us.
    return "not_available: moving a window needs the desktop windows";
}

void HeadlessShell::hide_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = false;
}

// One theme serves every window, whatever the label.
Theme HeadlessShell::window_theme(const std::string&) {
    std::lock_guard lock(mutex_);
    return theme_;
}

void HeadlessShell::set_background(const std::string& label, const std::string& hex_colour) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) it->second.background = hex_colour;
}

void HeadlessShell::set_theme_handler(std::function<void(const std::string&, Theme)> handler) {
    std::lock_guard lock(mutex_);
    theme_handler_ = std::move(handler);
}

// The sink is copied under the lock and called after it is released, so the sink may call back
// into the shell.
void HeadlessShell::deliver_event(const std::string& target, const std::string& name,
                                  const std::string& payload_json) {
    DeliveredEvent event{target, name, payload_json};
    EventSink sink;
    {
        std::lock_guard lock(mutex_);
        delivered_.push_back(event);
        // Once more than 1000 events are held, the oldest is dropped.
        if (delivered_.size() > kept_events) delivered_.pop_front();
        sink = sink_;
    }
    if (sink) sink(event);
}

void HeadlessShell::run_on_main(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    cv_.notify_one();
}

int HeadlessShell::run_event_loop(std::function<void()> setup) {
    // setup runs before the loop takes the lock, so it may queue tasks or request the exit itself.
    if (setup) setup();
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return exit_requested_ || !tasks_.empty(); });
        // Exit wins over pending tasks: whatever is still queued is left unrun.
        if (exit_requested_) return exit_code_;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // The task runs unlocked, so it may queue further tasks or request the exit.
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A main-thread task that throws must not end the loop.
        }
        lock.lock();
    }
}

// Always succeeds; the loop returns `code` once the task it is running, if any, has finished.
bool HeadlessShell::request_exit(int code) {
    std::lock_guard lock(mutex_);
    exit_requested_ = true;
    exit_code_ = code;
    cv_.notify_all();
    return true;
}

std::vector<WindowState> HeadlessShell::windows() {
    std::lock_guard lock(mutex_);
    std::vector<WindowState> out;
    // Every label in `order_` was inserted by the constructor, so operator[] only reads existing
    // entries.
    for (const auto& label : order_) out.push_back(windows_[label]);
    return out;
}

// The theme is stored at once, so window_theme sees it immediately, while the handler calls wait
// in the main queue; the handler and the labels are copied under the lock, and the handler runs
// outside it.
void HeadlessShell::change_theme(Theme theme) {
    {
        std::lock_guard lock(mutex_);
        theme_ = theme;
    }
    run_on_main([this, theme] {
        std::function<void(const std::string&, Theme)> handler;
        std::vector<std::string> labels;
        {
            std::lock_guard lock(mutex_);
            handler = theme_handler_;
            labels = order_;
        }
        if (handler)
            for (const auto& label : labels) handler(label, theme);
    });
}

std::vector<DeliveredEvent> HeadlessShell::delivered_events() {
    std::lock_guard lock(mutex_);
    return {delivered_.begin(), delivered_.end()};
}

void HeadlessShell::set_sink(EventSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

// Unlike run_event_loop, a task that throws ends this call, and the tasks after it stay queued.
void HeadlessShell::drain_main_queue() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace kelvo::platform
