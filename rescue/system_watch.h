#pragma once
// The system watch: every 2 s, may dictation read keys, may it paste, and who holds Secure
// Input; a change is logged and sent to the page as `system-watch`.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shared_state.h"
#include "platform/clock.h"

namespace kelvo::rescue {

// The line for a change from `last` (nothing: the first report) to `now`; nothing when unchanged.
std::optional<std::string> system_watch_message(const std::optional<SystemStatus>& last, const SystemStatus& now);

// {"input_monitoring", "accessibility", "secure_input_app"}
nlohmann::ordered_json to_json(const SystemStatus& status);

// The last reported status, or one measured now when none has been reported yet.
SystemStatus last_or_measured_status();

// Measures, and reports a change. Tests call it directly.
void system_watch_tick();

// The thread starts once the desktop facilities are loaded (a serving process maps none of them
// until the first desktop use).
void start_system_watch(platform::Clock& clock, std::chrono::milliseconds period);

// Tests only: forgets the last reported status.
void forget_system_status_for_tests();

}  // namespace kelvo::rescue
