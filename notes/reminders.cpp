/*
 * Handles the page's reminder commands on the core side of the bridge. reminders_sync checks the
 * page's items, reduces them to a JSON text and hands it to kelvo_notify_replace, which schedules
 * them. When a notification is clicked, on_notification_opened stores its id under opened_mutex,
 * shows the main window and emits an event. The page collects that id once through
 * reminders_take_opened. install_notification_bridge must run before any click can be reported,
 * and install_reminder_commands registers the five bridge commands.
 */
#include "notes/reminders.h"

#include <cmath>
#include <mutex>

#include "app/bridge/handlers.h"
#include "app/events.h"
#include "app/handle.h"
#include "app/log.h"
#include "platform/macos/notification_settings.h"
#include "speech_bridge/notify_bridge.h"

namespace kelvo::notes {
namespace {

using bridge::Answer;
using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using nlohmann::ordered_json;

std::mutex opened_mutex;
// Holds at most one id: a second click before the page takes it replaces the first.
std::optional<std::string> opened_reminder;  // guarded by opened_mutex

std::string item_error(std::size_t index, const std::string& what) {
    return "bad_request: reminders_sync: item " + std::to_string(index) + " " + what;
}

// The items are checked in full before anything is sent, so a bad list leaves the scheduled
// reminders as they were. A negative count from the bridge is answered as "unavailable".
Answer reminders_sync(const ordered_json& args) {
    auto items = args.find("items");
    if (items == args.end() || !items->is_array()) return fail("bad_request: reminders_sync needs the argument items");
    if (auto error = check_reminder_items(*items, reminder_parameters().items_max)) return fail(*error);
    const std::string text = reminder_replace_text(*items);
    const int32_t scheduled = kelvo_notify_replace(text.c_str());
    log::line("[reminders] " + std::to_string(scheduled) + " scheduled");
    if (scheduled < 0) return fail("unavailable");
    return ok(scheduled);
}

Answer reminders_ask() {
    const std::string status = notify_status_text(kelvo_notify_request());
    log::line("[reminders] notifications = " + status);
    return ok(status);
}

Answer reminders_open_settings() {
#ifdef __APPLE__
    // Without a process runner nothing is started, yet the answer is still ok.
    if (auto* runner = app::handle().processes) runner->run(macos::notification_settings_request());
    return ok();
#else
    auto* centre = app::handle().notifications;
    if (!centre || !centre->open_settings())
        return fail("not_available: this desktop has no notification settings to open");
    return ok();
#endif
}

}  // namespace

ReminderParams reminder_parameters() { return {}; }

// Only the first bad item is reported, with an index counted from 0, as in "item 0 needs the
// string id". With the default limit of 500, a list of 501 items is refused before any item is
// looked at.
std::optional<std::string> check_reminder_items(const ordered_json& items, std::size_t items_max) {
    if (!items.is_array()) return "bad_request: reminders_sync: argument items must be an array of objects";
    if (items.size() > items_max)
        return "bad_request: reminders_sync: at most " + std::to_string(items_max) + " reminders";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!item.is_object()) return item_error(i, "must be an object");
        for (const char* key : {"id", "title", "body"}) {
            auto v = item.find(key);
            if (v == item.end() || !v->is_string()) return item_error(i, std::string("needs the string ") + key);
            if (v->get_ref<const std::string&>().find('\0') != std::string::npos)
                return item_error(i, std::string("has a NUL character in ") + key);
        }
        auto at = item.find("at");
        if (at == item.end() || !at->is_number()) return item_error(i, "needs the number at");
        constexpr double at_limit_ms = 8.64e15;  // the range of a JavaScript date
        const double ms = at->get<double>();
        if (!std::isfinite(ms) || std::fabs(ms) > at_limit_ms) return item_error(i, "has an at outside any date");
    }
    return std::nullopt;
}

std::string reminder_replace_text(const ordered_json& items) {
    ordered_json list = ordered_json::array();
    for (const auto& item : items) {
        // Only id, title, body and at are copied, so any other keys the page sends never reach the
        // bridge.
        if (!item.is_object()) continue;
        ordered_json one = ordered_json::object();
        for (const char* key : {"id", "title", "body", "at"})
            if (auto v = item.find(key); v != item.end()) one[key] = *v;
        list.push_back(std::move(one));
    }
    // ensure_ascii is off, and the replace handler writes invalid UTF-8 as U+FFFD instead of
    // throwing.
    std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.find('\0') != std::string::npos) return {};
    return text;
}

std::string notify_status_text(int status) {
    switch (status) {
        case platform::notify_status::not_asked: return "not_asked";
        case platform::notify_status::denied: return "denied";
        case platform::notify_status::allowed: return "allowed";
        default: return "unavailable";
    }
}

void on_notification_opened(const char* identifier) {
    if (!identifier) return;
    std::string id = identifier;
    // The request prefix is removed, so the page gets back the id it sent; an id without the
    // prefix is kept whole.
    if (id.rfind(reminder_request_prefix, 0) == 0) id.erase(0, reminder_request_prefix.size());
    log::line("[reminders] opened from a notification");
    {
        // The id is stored before the window is shown and the event is sent, so a page that misses
        // the event can still take it.
        std::lock_guard lock(opened_mutex);
        opened_reminder = id;
    }
    if (auto* shell = app::handle().shell)
        if (shell->window("main")) shell->show_window("main");  // shows it and gives it the focus
    events::emit("reminder-opened", id);
}

std::optional<std::string> take_opened_reminder() {
    std::lock_guard lock(opened_mutex);
    // Moving from an optional leaves it holding a moved-from value, so the reset is what makes a
    // second take return nothing.
    auto id = std::move(opened_reminder);
    opened_reminder.reset();
    return id;
}

void install_notification_bridge() { kelvo_notify_init(&on_notification_opened); }

void install_reminder_commands() {
    using bridge::RunMode;
    bridge::register_handler("reminders_sync", RunMode::blocking,
                             [](const CallContext&, const ordered_json& args) { return reminders_sync(args); });
    bridge::register_handler("reminders_status", RunMode::blocking, [](const CallContext&, const ordered_json&) {
        return ok(notify_status_text(kelvo_notify_status()));
    });
    bridge::register_handler("reminders_ask", RunMode::blocking,
                             [](const CallContext&, const ordered_json&) { return reminders_ask(); });
    // Answers null when no opened reminder is waiting.
    bridge::register_handler("reminders_take_opened", RunMode::at_once, [](const CallContext&, const ordered_json&) {
        auto id = take_opened_reminder();
        return ok(id ? ordered_json(*id) : ordered_json(nullptr));
    });
    bridge::register_handler("reminders_open_settings", RunMode::blocking,
                             [](const CallContext&, const ordered_json&) { return reminders_open_settings(); });
}

}  // namespace kelvo::notes
