#pragma once
// The `/sim` ops of the sim keys and tray:
//   {"op": "keys", "timeline": [{"key": "dictation"|"control"|"other"|"button", "down": bool,
//                                "after_ms": number}, ...], "escape": true, "fail_escape": text|null}
//   {"op": "tray", "click": id, "fail_show": text|null}
// Both answer what the facility has seen; "keys" also the latest change ("last_change": key,
// down, at_ms on the monotonic clock, as the "keystrokes" op of the desktop stamps its keys).
#include <nlohmann/json.hpp>

#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_reply.h"
#include "platform/sim/sim_tray.h"

namespace kelvo::platform {

SimReply script_sim_keys(SimKeys* keys, const nlohmann::json& request);
SimReply script_sim_tray(SimTray* tray, const nlohmann::json& request);

}  // namespace kelvo::platform
