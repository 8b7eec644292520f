#pragma once
// Where the cloud service, the authentication service and the web site live.
// Build settings; for development and tests the environment may replace them
// for a run (KELVO_SERVICE_URL, KELVO_AUTH_URL, KELVO_AUTH_KEY, KELVO_SITE_URL).
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::cloud {

struct Endpoints {
    std::string service;   // origins: scheme and host, no trailing slash
    std::string auth;
    std::string auth_key;  // the auth service's publishable key (not a user secret)
    std::string site;
};

// Why `url` may not serve as an origin, or nothing when it may. Only https is
// accepted, except http to 127.0.0.1 or localhost. One trailing '/' is allowed.
std::optional<std::string> origin_problem(std::string_view url);
std::optional<std::string> auth_key_problem(std::string_view key);

// A build value, replaced by the environment value when that is set and acceptable.
// A refused environment value is logged (without the value) and the build value kept.
std::string resolve_setting(const char* name, const char* env_value, std::string_view build_value);

// Resolved once, on first use.
Endpoints endpoints();

// Tests only: replaces the endpoints (nothing restores the resolved ones).
void set_endpoints_for_tests(std::optional<Endpoints> endpoints);

}  // namespace kelvo::cloud
