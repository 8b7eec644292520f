#pragma once
// Operations of the bridge itself, beside the command table: an event one page sends to
// every window (the Voice Bar page and the main window talk this way), the start of a
// window move with the pointer, and those a module adds (the global shortcuts). Both
// transports hand their "op" messages here.
#include <cstddef>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge/dispatcher.h"
#include "app/bridge/handlers.h"

namespace kelvo::bridge {

// The events a page may send; the core's own events (gestures, rescue, levels) are not among them.
std::span<const std::string_view> page_event_names();
// The largest payload a page event may carry, as JSON text.
std::size_t page_event_max_bytes();

// An operation of a module, run as a command body would be (`blocking`: on the worker pool,
// so nothing waits on the window thread). A later registration replaces an earlier one.
void register_bridge_op(std::string_view name, RunMode mode, Handler handler);

// "emit" with {"name", "payload"}: relayed to every window, the sender included.
// "start_dragging": the calling window starts moving with the pointer; answered once the
// move is handed to the window system, never after waiting for it.
// Any other name: the registered operation. `reply` is called exactly once, before this
// returns or later from a worker thread.
void run_bridge_op(const CallContext& ctx, std::string_view op, const nlohmann::ordered_json& args, Reply reply);

}  // namespace kelvo::bridge
