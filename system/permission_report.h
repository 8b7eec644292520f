#pragma once
// The permissions dictation needs, measured (and, when asked, requested).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/permissions.h"
#include "platform/system_settings.h"

namespace kelvo::system {

struct PermissionReport {
    bool accessibility = false;     // trusted and allowed to post key events (paste)
    bool input_monitoring = false;  // allowed to listen to other applications' keys (fn)
    std::string microphone = "not_asked";
    std::string speech = "not_asked";
    bool dictation_on_fn = false;
};

// {"accessibility", "input_monitoring", "microphone", "speech", "dictation_on_fn"}, in this order.
nlohmann::ordered_json to_json(const PermissionReport& report);

// 0 → "not_asked", 3 → "allowed", anything else → "denied"; no capture-device class → "not_asked".
std::string status_text(std::optional<int> authorisation);

// Measures every permission; with `request`, asks the system for each one that is missing.
PermissionReport permission_report(platform::Permissions& permissions, platform::SystemSettings& settings,
                                   bool request);

// Asks for one permission ("speech", "microphone", "accessibility", "input_monitoring"; anything
// else asks nothing), then measures without asking.
PermissionReport request_permission(platform::Permissions& permissions, platform::SystemSettings& settings,
                                    const std::string& kind);

// The start-up line "Kelvo Flow: accessibility allowed = …".
std::string permission_log_line(platform::Permissions& permissions, platform::SystemSettings& settings);

}  // namespace kelvo::system
