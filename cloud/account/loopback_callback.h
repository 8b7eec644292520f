#pragma once
// What the loopback server answers to each request during Google sign-in.
#include <string>
#include <string_view>

namespace kelvo::account {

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

// The step for one request line (what follows its first line break is ignored).
CallbackStep callback_step(std::string_view request_line);

// The answer to a request line longer than the limit.
std::string request_line_too_long_reply();

}  // namespace kelvo::account
