/*
 * Stands in for the platform notification display. One mutex guards all state. Show appends each
 * accepted request to a history that never shrinks, and a condition variable wakes test threads
 * waiting on that history. Click runs the registered handler only for an identifier found in it.
 */
#include "platform/sim/sim_notifications.h"

#include <algorithm>

namespace kelvo::platform {

int SimNotifications::status() {
    std::lock_guard lock(mutex_);
    return status_;
}

bool SimNotifications::show(const NotificationRequest& request) {
    {
        std::lock_guard lock(mutex_);
        // A refused request is not recorded, so it can neither be clicked nor counted by
        // wait_for_shown.
        if (failing_ || status_ != notify_status::allowed) return false;
        shown_.push_back(request);
    }
    // Notified after unlocking, so woken waiters can take the mutex at once.
    shown_cv_.notify_all();
    return true;
}

void SimNotifications::set_click_handler(NotificationClickHandler on_click) {
    std::lock_guard lock(mutex_);
    on_click_ = std::move(on_click);
}

bool SimNotifications::open_settings() {
    std::lock_guard lock(mutex_);
    if (!has_settings_) return false;
    ++settings_opened_;
    return true;
}

void SimNotifications::set_status(int status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void SimNotifications::set_failing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

void SimNotifications::set_has_settings(bool has) {
    std::lock_guard lock(mutex_);
    has_settings_ = has;
}

std::vector<NotificationRequest> SimNotifications::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

int SimNotifications::settings_opened() const {
    std::lock_guard lock(mutex_);
    return settings_opened_;
}

bool SimNotifications::click(const std::string& identifier) {
    NotificationClickHandler handler;
    {
        std::lock_guard lock(mutex_);
        const bool was_shown = std::any_of(shown_.begin(), shown_.end(),
                                           [&](const NotificationRequest& r) { return r.identifier == identifier; });
        if (!was_shown) return false;
        handler = on_click_;
    }
    // Called outside the lock, as a service's own thread would.
    if (handler) handler(identifier);
    return true;
}

bool SimNotifications::wait_for_shown(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Counts every show since construction: with 2 already shown, waiting for 3 needs one more.
    // Returns false if the limit passes first.
    return shown_cv_.wait_for(lock, limit, [&] { return shown_.size() >= count; });
}

}  // namespace kelvo::platform
