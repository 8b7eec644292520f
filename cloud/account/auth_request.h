#pragma once
// Exchanges with the hosted authentication service, under "/auth/v1".
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/kelvo_server/result.h"

namespace kelvo::account {

struct AuthRequest {
    std::string method = "POST";
    std::string path;  // after "/auth/v1"
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    std::optional<std::string> bearer;
};

// The reply's JSON (null when it does not parse) on a 2xx status; otherwise
// "{kind}: {status} {reason} {err}".
cloud::Result auth_request(const AuthRequest& request);

// The error kind of a refused auth request; `err` is the reply's "error_code", else its "error".
std::string auth_error_kind(int status, std::string_view err, std::string_view path);

}  // namespace kelvo::account
