#pragma once
// The one HTTP client of the process (libcurl): a pool of reusable handles, so
// sequential requests find a warm connection; TLS verified; time-outs, idle
// connections and the reply limit as the service parameters say.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/kelvo_server/service_params.h"

namespace kelvo::http {

struct Request {
    std::string method = "GET";  // GET, POST or PUT
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> json_body;              // sent with content type application/json
    std::optional<std::chrono::milliseconds> timeout;  // replaces the whole-request time-out
    size_t reply_limit_bytes = cloud::default_service_params().reply_limit_bytes;  // of reply body kept
};

struct Response {
    int status = 0;
    std::string content_type;
    std::string body;
    bool over_limit = false;  // the body was longer than the request's limit; `body` holds the start
};

struct Outcome {
    std::optional<Response> response;
    std::string error;  // the client's error text when no whole reply arrived
};

// Sends one request and reads the whole reply. Never throws.
Outcome perform(const Request& request);

// The user agent every request carries.
std::string user_agent();

// Closes the pooled idle connections (the next request opens a fresh one).
void close_idle_connections();

// Tests only: sees every request just before it is sent.
void set_request_tap(std::function<void(const Request&)> tap);

}  // namespace kelvo::http
