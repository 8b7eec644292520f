#pragma once
// Reminders, the core's side: the page's list checked and handed to the notification bridge,
// the status as text, and the reminder the user opened from a notification, kept until the
// page takes it.
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvo::notes {

struct ReminderParams {
    std::size_t items_max = 500;  // the page sends at most 50; more is not a reminder list
};
ReminderParams reminder_parameters();

// Empty when every item has string `id`, `title`, `body` (without NUL characters) and a
// finite number `at` within the range of a date; else "bad_request: reminders_sync: …".
std::optional<std::string> check_reminder_items(const nlohmann::ordered_json& items, std::size_t items_max);

// The bridge's text: an array of {id, title, body, at}; "" (which the bridge refuses) when
// the text would hold a NUL character.
std::string reminder_replace_text(const nlohmann::ordered_json& items);

// "allowed", "denied", "not_asked", or "unavailable" for any other number.
std::string notify_status_text(int status);

// What the bridge calls when a notification of ours is clicked: remembers the id, shows the
// main window and tells the page (`reminder-opened`).
void on_notification_opened(const char* identifier);
// The opened id, cleared; nothing when none waits.
std::optional<std::string> take_opened_reminder();

// The setup step: installs the bridge's callback and starts the notification centre.
void install_notification_bridge();
void install_reminder_commands();

}  // namespace kelvo::notes
