#pragma once
// Requests to the service's language engine: polish a transcript, organise notes
// (AI Magic), and the five folder tasks.
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/kelvo_server/result.h"

namespace kelvo::cloud {

// The body of POST "/polish" from the command's (already checked) arguments.
nlohmann::ordered_json polish_body(const nlohmann::ordered_json& args);
// The page's result object from a reply whose text is usable; malformed optional members fall back to defaults.
nlohmann::ordered_json polish_result(const nlohmann::ordered_json& reply);

Result polish(const nlohmann::ordered_json& args);
Result organise(const nlohmann::ordered_json& args);
// `task` must be "ask", "tag", "find", "write" or "briefing" and `request` an object.
Result folder_ai(const std::string& task, const nlohmann::ordered_json& request);

}  // namespace kelvo::cloud
