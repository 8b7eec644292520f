#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), over GIO's D-Bus client: no GTK, no X11, so a serving process may use it.
// Each notification carries a default action; the service's ActionInvoked signal for one of
// ours calls the click handler with its identifier, on this object's own D-Bus thread (a
// GMainContext of its own, never the GTK main loop).
#include <memory>
#include <optional>
#include <string>

#include "platform/notification_display.h"
#include "platform/process_runner.h"

namespace kelvo::platform {

struct DbusNotificationParams {
    int status_timeout_ms = 1000;  // GetServerInformation: a service that answers is "allowed"
    int show_timeout_ms = 3000;    // Notify
    std::size_t remembered_max = 256;  // shown notifications whose click is still awaited
};
DbusNotificationParams dbus_notification_parameters();

// The desktop's notification settings page for a settings program ("gnome-control-center",
// "systemsettings"), started and not waited for; nothing for another program.
std::optional<ProcessRequest> notification_settings_request(const std::string& program);

class DbusNotifications final : public NotificationDisplay {
public:
    // `path`: $PATH, where a settings program is looked for.
    DbusNotifications(ProcessRunner& runner, std::string path,
                      DbusNotificationParams params = dbus_notification_parameters());
    ~DbusNotifications() override;

    int status() override;
    bool show(const NotificationRequest& request) override;
    void set_click_handler(NotificationClickHandler on_click) override;
    bool open_settings() override;

    struct Bus;

private:
    std::shared_ptr<Bus> bus_;
    ProcessRunner& runner_;
    std::string path_;
    DbusNotificationParams params_;
};

}  // namespace kelvo::platform
