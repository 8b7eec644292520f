#pragma once
// What the loopback server answers to each request during Google sign-in.
#include <string>
#include <string_view>

namespace kelvo::account {

inline constexpr size_t max_request_head = 8192;

struct CallbackStep {
    enum Kind { keep_waiting, got_code, failed } kind = keep_waiting;
    std::string code;   // with got_code
    std::string error;  // with failed: "google_cancelled: …" or "google_failed: …"
    std::string reply;  // the whole HTTP answer to send
};

// The value of one query parameter ("" when absent), percent-decoded.
std::string query_parameter(std::string_view query, std::string_view name);

// The answer page: product name, `title` as the heading, `message` below.
std::string reply_page(std::string_view title, std::string_view message);

// The step for one complete request head (request line and headers).
CallbackStep callback_step(std::string_view head);

// The answer to a request head longer than max_request_head.
std::string head_too_large_reply();

}  // namespace kelvo::account
