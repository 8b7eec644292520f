#pragma once
// The sim's notification service: records what is shown, answers a scripted status, and
// lets a test (or the /sim "notifications" op) click a shown notification.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/notification_display.h"

namespace kelvo::platform {

class SimNotifications final : public NotificationDisplay {
public:
    int status() override;
    bool show(const NotificationRequest& request) override;
    void set_click_handler(NotificationClickHandler on_click) override;
    bool open_settings() override;

    void set_status(int status);
    // Refuses every show while set (a service that went away).
    void set_failing(bool failing);
    void set_has_settings(bool has);
    std::vector<NotificationRequest> shown() const;
    int settings_opened() const;
    // Clicks the notification shown for `identifier`; false when none was shown.
    bool click(const std::string& identifier);
    // Waits (in real time, at most `limit`) until at least `count` were shown.
    bool wait_for_shown(std::size_t count, std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable shown_cv_;
    int status_ = notify_status::allowed;
    bool failing_ = false;
    bool has_settings_ = true;
    int settings_opened_ = 0;
    std::vector<NotificationRequest> shown_;
    NotificationClickHandler on_click_;
};

}  // namespace kelvo::platform
