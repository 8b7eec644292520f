#pragma once
// The notification bridge's C interface over the handle's notification centre. Without a
// centre every call answers -1 ("unavailable"). The functions block their caller (up to the
// centre's own time limits): call them on worker threads, never on the main thread.
#include <cstdint>
#include <string_view>

extern "C" {
typedef void (*kelvo_notify_callback)(const char* identifier);
// Remembers `callback`, called with the whole request identifier when one of our
// notifications is clicked, and starts the centre. Called once at start.
void kelvo_notify_init(kelvo_notify_callback callback);
int32_t kelvo_notify_status(void);
// Asks for permission to show notifications, then answers the status.
int32_t kelvo_notify_request(void);
// `json`: a UTF-8 array of {id, title, body (strings), at (number, ms)}. Replaces our
// pending requests with these; answers how many were scheduled, or -1 (nothing removed).
int32_t kelvo_notify_replace(const char* json);
}

namespace kelvo::notes {

// Every request this application schedules begins with this.
inline constexpr std::string_view reminder_request_prefix = "kelvo-rem-";

}  // namespace kelvo::notes
