#pragma once
// The sim desktop's part of the `--sim` control endpoint: end-to-end tests script the
// front application, focused element, clipboard and permissions, and read what was posted.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_reply.h"

namespace kelvo::platform {

// Ops "front_app", "focused_element", "clipboard", "keystrokes", "permissions";
// empty for any other op.
std::optional<SimReply> sim_desktop_op(SimDesktop& desktop, const std::string& op,
                                              const nlohmann::json& request);

}  // namespace kelvo::platform
