#pragma once
// Requests to the product's cloud service: the plain request, and the call that
// brings the session's token and tries once more after a refresh when the
// service rejected the token.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/kelvo_server/http_client.h"
#include "cloud/kelvo_server/result.h"

namespace kelvo::cloud {

using ms = std::chrono::milliseconds;

struct ServiceRequest {
    std::string method = "GET";
    std::string path;                   // begins with "/", may carry a query
    nlohmann::ordered_json body;        // not sent with GET
    std::optional<std::string> bearer;  // the access token, when one goes along
    std::optional<ms> timeout;          // replaces the client's overall 40 s
};

struct ServiceCall {
    std::string method = "GET";
    std::string path;
    nlohmann::ordered_json body;
    bool sign_in_required = false;
    std::optional<ms> timeout;
};

// The HTTP request a service request sends: base URL + path, the device
// identifier header when there is one, the bearer token when given.
http::Request http_request_for(const ServiceRequest& request);

Result service_request(const ServiceRequest& request);
Result service_call(const ServiceCall& call);

// The application clock's monotonic time (the system's when no handle is installed), for timing logs.
std::chrono::steady_clock::time_point monotonic_now();

// Members of a reply as the log lines read them.
uint64_t unsigned_member(const nlohmann::ordered_json& object, const char* key);  // 0 unless a non-negative integer
size_t array_length(const nlohmann::ordered_json& object, const char* key);       // 0 unless an array

}  // namespace kelvo::cloud
