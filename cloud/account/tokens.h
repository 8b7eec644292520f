#pragma once
// The access token for requests, refreshed shortly before it expires. Refreshes
// are serialised: callers that waited reuse the first caller's result instead of
// spending the refresh token twice.
#include <optional>
#include <string>

namespace kelvo::account {

// A token for a request, or why there is none.
struct AccessToken {
    std::optional<std::string> token;
    // The error text of a refresh that failed while the session stays (no network,
    // the auth service unavailable): the caller answers it rather than "not signed
    // in". Empty when signed out.
    std::string refresh_error;
};

// Nothing when signed out or when a needed refresh failed; the stored token while
// it is valid for longer than the refresh margin; otherwise a refreshed one.
AccessToken current_access_token();

// A new access token from `refresh_token`. A refresh the service calls dead
// ("sign_in") signs out; any other failure keeps the session and says why.
AccessToken refresh_session(const std::string& refresh_token);

// How many callers wait for another caller's refresh to end (diagnostics and tests).
int refresh_waiters();

}  // namespace kelvo::account
