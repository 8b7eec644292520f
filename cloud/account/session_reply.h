#pragma once
// The session an auth reply carries (after verify, the Google exchange and refresh).
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "cloud/account/session.h"

namespace kelvo::account {

// Nothing unless "access_token" and "refresh_token" are strings. `now` is Unix seconds.
std::optional<Session> session_from_reply(const nlohmann::ordered_json& reply, uint64_t now);

// The wall clock of the application handle in Unix seconds; 0 when it cannot be read.
uint64_t unix_now();

}  // namespace kelvo::account
