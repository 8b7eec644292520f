/*
 * Shows notifications through the desktop's notification service on the session bus and reports
 * clicks on them. A shared Bus holds a private connection opened at the first call, a thread
 * running its own main loop that receives the ActionInvoked and NotificationClosed signals, and a
 * bounded list pairing the service's ids with the caller's identifiers. show adds a pair once
 * Notify answers. A click looks up its id, removes it and hands the identifier to the click
 * handler; a close only removes it. Settings open by running the first known settings program
 * found on the search path.
 */
#include "platform/linux/dbus_notifications.h"

#include <gio/gio.h>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/linux/linux_settings.h"

namespace kelvo::platform {
namespace {

constexpr const char* notifications_name = "org.freedesktop.Notifications";
constexpr const char* notifications_path = "/org/freedesktop/Notifications";
constexpr const char* notifications_interface = "org.freedesktop.Notifications";
constexpr const char* notification_app_name = "Kelvo Flow";
constexpr gint32 notification_default_expiry = -1;  // the service decides

// GLib wants valid UTF-8 in every string it sends.
std::string dbus_valid_utf8(const std::string& s) {
    // Invalid byte sequences are replaced, so building the GVariant string never fails on
    // malformed input.
    gchar* valid = g_utf8_make_valid(s.c_str(), static_cast<gssize>(s.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

}  // namespace

// The connection, the signal thread and the notifications awaiting a click. Shared with the
// signal callbacks, which may run until the thread is stopped.
struct DbusNotifications::Bus {
    // Guards awaiting, body_markup and on_click, and serialises the setup in connect.
    std::mutex mutex;
    GDBusConnection* connection = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    // Zero means not subscribed; the destructor unsubscribes only the ids that are set.
    guint action_subscription = 0;
    guint closed_subscription = 0;
    std::optional<bool> body_markup;  // the service reads markup in bodies
    // Oldest first; show trims it to remembered_max by dropping from the front.
    std::deque<std::pair<guint32, std::string>> awaiting;  // service id, our identifier
    std::size_t remembered_max = 0;
    NotificationClickHandler on_click;

    // The loop is quit and its thread joined before anything else is released, so no signal
    // callback can still be running with this Bus while the connection and context are torn down.
    ~Bus() {
        if (loop) {
            g_main_loop_quit(loop);
            if (thread.joinable()) thread.join();
            g_main_loop_unref(loop);
        }
        if (connection) {
            if (action_subscription) g_dbus_connection_signal_unsubscribe(connection, action_subscription);
            if (closed_subscription) g_dbus_connection_signal_unsubscribe(connection, closed_subscription);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (context) g_main_context_unref(context);
    }

    static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
        auto* bus = static_cast<Bus*>(data);
        // Signals with any other signature are ignored.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        std::string identifier;
        NotificationClickHandler handler;
        {
            std::lock_guard lock(bus->mutex);
            for (auto it = bus->awaiting.begin(); it != bus->awaiting.end(); ++it)
                if (it->first == id) {
                    identifier = it->second;
                    bus->awaiting.erase(it);
                    break;
                }
            handler = bus->on_click;
        }
        // An id not in the list (evicted, already closed, or belonging to another application's
        // notification) leaves the identifier empty, and nothing is reported.
        if (!identifier.empty() && handler) handler(identifier);
    }

    static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
        auto* bus = static_cast<Bus*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        std::lock_guard lock(bus->mutex);
        // Every close, whatever its reason, drops the pairing, so the list holds only
        // notifications the service has not closed.
        std::erase_if(bus->awaiting, [&](const auto& a) { return a.first == id; });
    }

    // Connects once (a private connection: closing the session bus never ends the process)
    // and starts the signal thread. Null when there is no session bus; tried again next time.
    GDBusConnection* connect() {
        std::lock_guard lock(mutex);
        if (connection) return connection;
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            g_clear_error(&error);
            return nullptr;
        }
        // The message bus flag makes the new connection register on the bus, as a shared bus
        // connection would, while staying private to this object.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!connection) {
            g_clear_error(&error);
            return nullptr;
        }
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        // Subscribed with our context as the thread default, so the callbacks run on our thread.
        g_main_context_push_thread_default(context);
        action_subscription = g_dbus_connection_signal_subscribe(
            connection, notifications_name, notifications_interface, "ActionInvoked", notifications_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Bus::on_action, this, nullptr);
        closed_subscription = g_dbus_connection_signal_subscribe(
            connection, notifications_name, notifications_interface, "NotificationClosed", notifications_path,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Bus::on_closed, this, nullptr);
        g_main_context_pop_thread_default(context);
        // The thread captures the context and loop by value, not this, and runs until the
        // destructor quits the loop.
        thread = std::thread([ctx = context, l = loop] {
            g_main_context_push_thread_default(ctx);
            g_main_loop_run(l);
            g_main_context_pop_thread_default(ctx);
        });
        return connection;
    }

    GVariant* call(const char* method, GVariant* parameters, const GVariantType* reply, int timeout_ms) {
        GDBusConnection* c = connect();
        if (!c) {
            // Sinking and then releasing frees a floating parameters value that the call would
            // otherwise have consumed, so nothing leaks when there is no bus.
            if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* result = g_dbus_connection_call_sync(c, notifications_name, notifications_path,
                                                       notifications_interface, method, parameters, reply,
                                                       G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
        // Errors are dropped; a null result stands for every kind of failure.
        g_clear_error(&error);
        return result;
    }

    bool reads_markup(int timeout_ms) {
        {
            std::lock_guard lock(mutex);
            // The answer is cached only after the service has replied. A failed query returns
            // false without caching, so it is asked again next time. The lock is not held during
            // the call, so two threads may both ask, and both store the same answer.
            if (body_markup) return *body_markup;
        }
        GVariant* caps = call("GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), timeout_ms);
        if (!caps) return false;
        bool markup = false;
        GVariantIter* iter = nullptr;
        const gchar* cap = nullptr;
        g_variant_get(caps, "(as)", &iter);
        while (g_variant_iter_loop(iter, "&s", &cap))
            if (g_strcmp0(cap, "body-markup") == 0) markup = true;
        g_variant_iter_free(iter);
        g_variant_unref(caps);
        std::lock_guard lock(mutex);
        body_markup = markup;
        return markup;
    }
};

// Every field keeps the default of its member initialiser.
DbusNotificationParams dbus_notification_parameters() { return {}; }

std::optional<ProcessRequest> notification_settings_request(const std::string& program) {
    if (program == "gnome-control-center") return ProcessRequest{program, {"notifications"}, std::nullopt, false};
    if (program == "systemsettings") return ProcessRequest{program, {"kcm_notifications"}, std::nullopt, false};
    return std::nullopt;
}

DbusNotifications::DbusNotifications(ProcessRunner& runner, std::string path, DbusNotificationParams params)
    : bus_(std::make_shared<Bus>()), runner_(runner), path_(std::move(path)), params_(params) {
    bus_->remembered_max = params_.remembered_max;
}

DbusNotifications::~DbusNotifications() = default;

// Only checks that the service answers; any reply to GetServerInformation counts as allowed.
int DbusNotifications::status() {
    GVariant* info = bus_->call("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"), params_.status_timeout_ms);
    if (!info) return notify_status::unavailable;
    g_variant_unref(info);
    return notify_status::allowed;
}

bool DbusNotifications::show(const NotificationRequest& request) {
    std::string body = dbus_valid_utf8(request.body);
    if (bus_->reads_markup(params_.status_timeout_ms)) {
        // When the service renders markup in bodies, characters such as & and < are escaped so
        // they show literally.
        gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
        body = escaped;
        g_free(escaped);
    }
    const std::string title = dbus_valid_utf8(request.title);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions come as key and label pairs; "default" is the action the service invokes when the
    // notification itself is clicked.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Arguments: application name, 0 for replaces_id (always a new notification), no icon, the
    // summary, the body, the actions, no hints and the expiry.
    GVariant* args = g_variant_new("(susssasa{sv}i)", notification_app_name, 0u, "", title.c_str(), body.c_str(),
                                   &actions, &hints, notification_default_expiry);
    GVariant* reply = bus_->call("Notify", args, G_VARIANT_TYPE("(u)"), params_.show_timeout_ms);
    if (!reply) return false;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    std::lock_guard lock(bus_->mutex);
    // The pair is recorded only after Notify has answered with the id. Past remembered_max the
    // oldest pairs go, and their clicks are no longer reported; with a limit of zero no click is
    // ever reported.
    bus_->awaiting.emplace_back(id, request.identifier);
    while (bus_->awaiting.size() > bus_->remembered_max) bus_->awaiting.pop_front();
    return true;
}

void DbusNotifications::set_click_handler(NotificationClickHandler on_click) {
    std::lock_guard lock(bus_->mutex);
    bus_->on_click = std::move(on_click);
}

bool DbusNotifications::open_settings() {
    auto program = find_program({"gnome-control-center", "systemsettings"}, path_);
    if (!program) return false;
    // The base name picks the arguments, so "/usr/bin/systemsettings" gives "systemsettings" and
    // "kcm_notifications". Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the
    // whole name is kept. The full path then replaces the program name.
    auto request = notification_settings_request(program->substr(program->rfind('/') + 1));
    if (!request) return false;
    request->program = *program;
    // True once the process has started; its outcome is not awaited.
    return runner_.run(*request).started;
}

}  // namespace kelvo::platform
