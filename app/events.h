#pragma once
// Events from the core to the page. Failures are swallowed: no emitter ever waits on or reacts to them.
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::events {

// Letters, digits, '-', '/', ':' and '_' only, and not empty.
bool valid_name(std::string_view name);

// Payloads are order-keeping: a record reaches the page with its members in the order it was built.
// To every window. False when the name is invalid or there is nowhere to send it.
bool emit(std::string_view name, const nlohmann::ordered_json& payload);
// To the window with this label only.
bool emit_to(std::string_view label, std::string_view name, const nlohmann::ordered_json& payload);

}  // namespace kelvo::events
