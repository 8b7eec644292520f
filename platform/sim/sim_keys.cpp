/*
 * Stands in for key watching. start registers the one sink, deliver and play hand key changes to
 * it stamped with the clock's time, and Esc and shortcuts run their handlers only while grabbed.
 * Handlers and the sink are copied under the mutex and called after it is released, so a handler
 * may call back into SimKeys.
 */
#include "platform/sim/sim_keys.h"

#include <thread>

namespace kelvo::platform {

SimKeys::SimKeys(Clock& clock) : clock_(clock) {}

std::optional<std::string> SimKeys::start(const std::string& dictation_keysym, KeyChangeSink sink) {
    std::lock_guard lock(mutex_);
    // A second start is refused, and nothing here resets started.
    if (status_.started) return std::string("the keys are already being watched");
    sink_ = std::move(sink);
    status_.started = true;
    status_.dictation_keysym = dictation_keysym;
    return std::nullopt;
}

std::optional<std::string> SimKeys::grab_escape(bool on, std::function<void()> on_escape) {
    std::lock_guard lock(mutex_);
    // The failure blocks only taking Esc. Releasing it with on false always succeeds.
    if (on && status_.fail_escape) return status_.fail_escape;
    // Only a change from not grabbed to grabbed is counted, so grabbing twice counts once.
    if (on && !status_.escape_grabbed) ++status_.escape_grabs;
    status_.escape_grabbed = on;
    on_escape_ = on ? std::move(on_escape) : nullptr;
    return std::nullopt;
}

std::optional<std::string> SimKeys::grab_shortcut(int id, const Shortcut& shortcut, std::function<void()> on_press) {
    std::lock_guard lock(mutex_);
    if (status_.fail_shortcut) return status_.fail_shortcut;
    // Grabbing with an id already in use replaces that grab.
    shortcuts_[id] = Grab{shortcut, std::move(on_press)};
    ++status_.shortcut_grabs;
    return std::nullopt;
}

std::optional<std::string> SimKeys::release_shortcut(int id) {
    std::lock_guard lock(mutex_);
    shortcuts_.erase(id);
    return std::nullopt;
}

bool SimKeys::press_shortcut(const Shortcut& shortcut) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, grab] : shortcuts_)
            if (grab.shortcut == shortcut) handler = grab.on_press;
        if (!handler) return false;
    }
    handler();
    return true;
}

bool SimKeys::deliver(KeyInput input, bool down) {
    KeyChangeSink sink;
    const KeyChange change{input, down, clock_.monotonic_now()};
    {
        std::lock_guard lock(mutex_);
        sink = sink_;
        // last_change is recorded only when a sink exists to receive the change.
        if (sink) status_.last_change = change;
    }
    if (!sink) return false;
    sink(change);
    return true;
}

bool SimKeys::play(std::vector<Step> steps) {
    {
        std::lock_guard lock(mutex_);
        if (!sink_) return false;
        // Steps are counted before the thread starts, so pending_steps is already non-zero when
        // play returns.
        pending_ += static_cast<int>(steps.size());
    }
    // The detached thread captures this, so the SimKeys must outlive every timeline.
    std::thread([this, steps = std::move(steps)] {
        std::lock_guard order(play_mutex_);
        for (const Step& step : steps) {
            // A zero wait skips sleeping on the clock.
            if (step.after_ms.count() > 0) clock_.sleep_for(step.after_ms);
            deliver(step.input, step.down);
            std::lock_guard lock(mutex_);
            --pending_;
        }
    }).detach();
    return true;
}

bool SimKeys::press_escape() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Returns true whenever Esc is grabbed, even when no handler was given.
        if (!status_.escape_grabbed) return false;
        handler = on_escape_;
    }
    if (handler) handler();
    return true;
}

int SimKeys::pending_steps() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

SimKeys::Status SimKeys::status() const {
    std::lock_guard lock(mutex_);
    Status s = status_;
    for (const auto& [id, grab] : shortcuts_) s.shortcuts.push_back(grab.shortcut);
    return s;
}

void SimKeys::fail_escape_grab(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    status_.fail_escape = std::move(error);
}

void SimKeys::fail_shortcut_grab(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    status_.fail_shortcut = std::move(error);
}

}  // namespace kelvo::platform
