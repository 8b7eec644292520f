#pragma once
// The system's notification centre as the notification bridge sees it: authorisation, the
// pending (scheduled) requests, and clicks on shown notifications. On Linux, which has no
// scheduled notifications, `ScheduledNotifications` keeps the pending set and shows each
// request at its moment through a `NotificationDisplay`.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::platform {

// Authorisation statuses as the bridge numbers them.
namespace notify_status {
inline constexpr int unavailable = -1;  // no centre, or no answer in time
inline constexpr int not_asked = 0;
inline constexpr int denied = 1;
inline constexpr int allowed = 3;
}  // namespace notify_status

// One notification to show at a moment.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    std::int64_t at_ms = 0;  // milliseconds since the epoch
};

// Called with a request's identifier when the user clicks its notification; any thread.
using NotificationClickHandler = std::function<void(const std::string& identifier)>;

struct NotificationCentre {
    virtual ~NotificationCentre() = default;
    // One of notify_status.
    virtual int status() = 0;
    // Asks the user when the system has a prompt; answers the status afterwards.
    virtual int request_permission() = 0;
    // The identifiers of the pending requests, or nothing when the centre did not answer.
    virtual std::optional<std::vector<std::string>> pending() = 0;
    virtual void remove_pending(const std::vector<std::string>& identifiers) = 0;
    // Adds requests; one whose identifier is already pending replaces it.
    virtual void add(const std::vector<NotificationRequest>& requests) = 0;
    // Installs the click handler (once) and starts showing what is due.
    virtual void start(NotificationClickHandler on_click) = 0;
    // Opens the system's notification settings; false when this desktop has none to open.
    virtual bool open_settings() = 0;
};

}  // namespace kelvo::platform
