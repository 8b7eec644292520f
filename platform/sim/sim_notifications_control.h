#pragma once
// The /sim control's "notifications" op: the sim notification service's status, and clicks.
//   {"op": "notifications", "status": -1, 0, 1 or 3, "failing": bool (every show refused),
//    "has_settings": bool, "click": identifier of a shown notification}
// Every member is optional; a bad request changes nothing. The answer: the status, what was
// shown ({identifier, title, body, at}) and how often the settings were opened; a click of a
// notification that was never shown is an error.
#include <nlohmann/json.hpp>

#include "platform/sim/sim_notifications.h"
#include "platform/sim/sim_reply.h"

namespace kelvo::platform {

SimReply script_sim_notifications(SimNotifications* notifications, const nlohmann::json& request);

}  // namespace kelvo::platform
