#pragma once
// The `/sim` ops of the sim bar window:
//   {"op": "pointer", "x": number, "y": number, "left_down": bool}   (physical pixels; or "none": true)
//   {"op": "monitors", "monitors": [{"x", "y", "width", "height", "scale", "primary"}, ...]}  (at most 16)
//   {"op": "panel", "user_move": {"x", "y", "scale"}, "main_focused": bool}
// Each answers the panel's record: made, shown, origin, click_rects, focus_taken, and the
// pointer and monitors as scripted.
#include <nlohmann/json.hpp>

#include "platform/sim/sim_bar_panel.h"
#include "platform/sim/sim_reply.h"

namespace kelvo::platform {

SimReply script_sim_pointer(SimBarPanel* panel, const nlohmann::json& request);
SimReply script_sim_monitors(SimBarPanel* panel, const nlohmann::json& request);
SimReply script_sim_panel(SimBarPanel* panel, const nlohmann::json& request);

}  // namespace kelvo::platform
