#pragma once
// "Write to us": the device line shown before sending, and the feedback itself.
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/kelvo_server/result.h"

namespace kelvo::cloud {

// "Kelvo Flow 1.3.7 · {system} · {model}"; asks the system again on every call.
std::string feedback_details();

// The body of POST "/feedback" from the command's arguments and, when asked for, the device line.
nlohmann::ordered_json feedback_body(const nlohmann::ordered_json& args, const std::string& app, const std::string& device);

// The reply's "delivered", or "email".
Result send_feedback(const nlohmann::ordered_json& args);

}  // namespace kelvo::cloud
