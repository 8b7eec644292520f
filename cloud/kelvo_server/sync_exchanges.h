#pragma once
// The three sync exchanges. The core carries change records without looking
// inside them: the page and the service own their layout.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/kelvo_server/result.h"

namespace kelvo::cloud {

// "/sync/changes?limit=500", with "&since=" and only the digits and full stops of a non-empty `since`.
std::string sync_changes_path(const std::optional<std::string>& since);

Result sync_push(const nlohmann::ordered_json& changes);
Result sync_changes(const std::optional<std::string>& since);
Result sync_erase();

}  // namespace kelvo::cloud
