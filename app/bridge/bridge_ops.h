#pragma once
// Operations of the bridge itself, beside the command table: an event one page sends to
// every window (the Voice Bar page and the main window talk this way), and the start of a
// window move with the pointer. Both transports hand their "op" messages here.
#include <cstddef>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge/dispatcher.h"

namespace kelvo::bridge {

// The events a page may send; the core's own events (gestures, rescue, levels) are not among them.
std::span<const std::string_view> page_event_names();
// The largest payload a page event may carry, as JSON text.
std::size_t page_event_max_bytes();

// "emit" with {"name", "payload"}: relayed to every window, the sender included.
// "start_dragging": the calling window starts moving with the pointer; answered once the
// move is handed to the window system, never after waiting for it.
Answer run_bridge_op(const CallContext& ctx, std::string_view op, const nlohmann::ordered_json& args);

}  // namespace kelvo::bridge
