#pragma once
// Showing one notification now: the desktop's notification service (Linux) or the sim's
// recording stand-in. What is due when is decided above it, by `ScheduledNotifications`.
#include "platform/notification_centre.h"

namespace kelvo::platform {

struct NotificationDisplay {
    virtual ~NotificationDisplay() = default;
    // notify_status::allowed when a notification service answers, else unavailable.
    virtual int status() = 0;
    // Shows it with a default action (a click); false when it could not be shown.
    virtual bool show(const NotificationRequest& request) = 0;
    // Clicks on notifications shown from now on reach `on_click` with their identifier.
    virtual void set_click_handler(NotificationClickHandler on_click) = 0;
    virtual bool open_settings() = 0;
};

}  // namespace kelvo::platform
