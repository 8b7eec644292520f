#pragma once
// The keys of an X11 session, read without taking anything from other applications: XInput2 raw
// key and button events on a thread of its own (each change as it happens), or, where the
// server has no XInput2, the key map and the pointer's buttons polled every 14 ms. Esc and the
// global shortcuts are grabbed (passively, on the root window, with the lock-key variants)
// only while asked for, on the same thread, which also runs their handlers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/key_watch.h"
#include "platform/linux/x11_support.h"

namespace kelvo::platform {

class X11KeyWatch final : public KeyWatch {
public:
    X11KeyWatch();
    ~X11KeyWatch() override;
    X11KeyWatch(const X11KeyWatch&) = delete;
    X11KeyWatch& operator=(const X11KeyWatch&) = delete;

    std::optional<std::string> start(const std::string& dictation_keysym, KeyChangeSink sink) override;
    std::optional<std::string> grab_escape(bool on, std::function<void()> on_escape) override;
    std::optional<std::string> grab_shortcut(int id, const Shortcut& shortcut, std::function<void()> on_press) override;
    std::optional<std::string> release_shortcut(int id) override;

    // How the keys are read: "XInput2 events", "the polled key map", or "" before start.
    std::string reading_mode() const;

    struct Params {
        std::chrono::milliseconds poll_period_ms{14};        // without XInput2
        std::chrono::milliseconds grab_answer_wait_ms{1000};  // how long a grab request waits for the thread
    };

    struct Thread;

private:
    Thread* started() const;

    mutable std::mutex mutex_;
    std::unique_ptr<Thread> thread_;
};

}  // namespace kelvo::platform
