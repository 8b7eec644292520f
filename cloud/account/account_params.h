#pragma once
// The numbers that tune the account: when a token is refreshed, how long the
// auth service and the browser are waited for, and how much is read.
#include <cstddef>
#include <cstdint>

namespace kelvo::account {

struct AccountParams {
    uint64_t refresh_margin_s = 60;             // a token expiring sooner is refreshed first
    uint64_t token_lifetime_default_s = 3'600;  // when a reply names no expiry
    long auth_timeout_ms = 20'000;              // each request to the auth service

    size_t keyring_text_limit_bytes = 64 * 1024;  // a longer stored session counts as none
    size_t access_token_limit_bytes = 16 * 1024;  // a longer token names no user
    int stored_json_depth_max = 64;               // nesting read from the stored session and token claims

    // Google sign-in: the loopback server that waits for the browser.
    long browser_wait_ms = 300'000;
    long connection_read_limit_ms = 5'000;    // for one connection's request line; others are served meanwhile
    size_t connections_max = 16;              // open at once; the oldest gives way
    int listen_backlog_connections = 16;
    int poll_interval_ms = 100;               // how often the time limit is looked at
    size_t request_line_limit_bytes = 8'192;  // a longer request line gets 431
    int answer_send_tries = 20;               // then a client that reads nothing is given up
    int answer_send_wait_ms = 50;             // between tries
    size_t drain_limit_bytes = 64 * 1024;     // read away after the answer, so closing does not reset it
};

// The values the application runs with.
inline AccountParams default_account_params() { return {}; }

}  // namespace kelvo::account
