#pragma once
// Who is signed in, answered from the local session without any request.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::account {

// The "sub" claim of a JWT access token (signature not checked: it only names
// the user locally), or "" when it cannot be read.
std::string token_subject(std::string_view access_token);

// {"signed_in", "email", "user_id", "first_name", "last_name"}
nlohmann::ordered_json account_status();

}  // namespace kelvo::account
