/*
 * Applies the notifications op in two passes. First every present member is type-checked, and any
 * mismatch returns an error before a setter runs. Then status, failing, has_settings and the click
 * are applied in that order, and the service's state is read back.
 */
#include "platform/sim/sim_notifications_control.h"

namespace kelvo::platform {

SimReply script_sim_notifications(SimNotifications* notifications, const nlohmann::json& request) {
    if (!notifications) return sim_fail("not_available: no sim notifications");
    auto status = request.find("status");
    auto failing = request.find("failing");
    auto has_settings = request.find("has_settings");
    auto click = request.find("click");
    if (status != request.end()) {
        // The json value is compared with each named status constant. A float such as 1.0 is
        // refused because is_number_integer is false for it.
        const bool known = status->is_number_integer() &&
                           (*status == notify_status::unavailable || *status == notify_status::not_asked ||
                            *status == notify_status::denied || *status == notify_status::allowed);
        if (!known) return sim_fail("bad_request: status must be -1, 0, 1 or 3");
    }
    if (failing != request.end() && !failing->is_boolean()) return sim_fail("bad_request: failing must be a boolean");
    if (has_settings != request.end() && !has_settings->is_boolean())
        return sim_fail("bad_request: has_settings must be a boolean");
    if (click != request.end() && !click->is_string()) return sim_fail("bad_request: click must be a string");

    if (status != request.end()) notifications->set_status(status->get<int>());
    if (failing != request.end()) notifications->set_failing(failing->get<bool>());
    if (has_settings != request.end()) notifications->set_has_settings(has_settings->get<bool>());
    if (click != request.end() && !notifications->click(click->get<std::string>()))
        return sim_fail("not_found: no notification shown with that identifier");

    // Read after the changes, so the list also holds anything the click handler showed
    // synchronously, in the order shown.
    nlohmann::json shown = nlohmann::json::array();
    for (const auto& r : notifications->shown())
        shown.push_back({{"identifier", r.identifier}, {"title", r.title}, {"body", r.body}, {"at", r.at_ms}});
    return sim_ok({{"status", notifications->status()},
                   {"shown", std::move(shown)},
                   {"settings_opened", notifications->settings_opened()}});
}

}  // namespace kelvo::platform
