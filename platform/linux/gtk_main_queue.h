#pragma once
// The one way onto the GTK main thread: a FIFO drained from a GLib idle source, so
// work posted by one thread runs in the order it was posted. The windows, and every
// other part of the desktop shell that touches GTK, hand their work over through it.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kelvo::platform {

// Where the desktop shell's own diagnostics go, one line each.
using ShellReport = std::function<void(const std::string& line)>;

// Runs `fn`, reporting an exception instead of letting it unwind into GTK's C frames.
void run_guarded(const ShellReport& report, const std::string& where, const std::function<void()>& fn);

class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    explicit MainQueue(ShellReport report) : report_(std::move(report)) {}

    // Any thread. False once closed: the task is dropped.
    bool post(std::function<void()> task);

    // Drops queued tasks (a caller waiting on one sees a broken promise) and refuses new ones.
    void close();

private:
    static int drain_once(void* data);
    void drain();

    ShellReport report_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool drain_scheduled_ = false;
    bool closed_ = false;
};

}  // namespace kelvo::platform
