#pragma once
// The access token for requests, refreshed shortly before it expires. Refreshes
// are serialised: callers that waited reuse the first caller's result instead of
// spending the refresh token twice.
#include <optional>
#include <string>

namespace kelvo::account {

// Nothing when signed out or when a needed refresh failed; the stored token while
// it is valid for more than 60 s; otherwise a refreshed one.
std::optional<std::string> current_access_token();

// A new access token from `refresh_token`, or nothing. A refresh the service calls
// dead ("sign_in") signs out; any other failure keeps the session.
std::optional<std::string> refresh_session(const std::string& refresh_token);

// How many callers wait for another caller's refresh to end (diagnostics and tests).
int refresh_waiters();

}  // namespace kelvo::account
