#include "cloud/kelvo_server/readiness.h"

#include "cloud/kelvo_server/service.h"
#include "cloud/kelvo_server/service_reply.h"

namespace kelvo::cloud {
namespace {

// A health reply is small; a larger one is cut off (its status still counts).
constexpr size_t health_body_limit = 1u << 20;

std::optional<http::Response> health() {
    ServiceRequest request;
    request.path = "/health";
    request.timeout = ms(8'000);
    http::Request r = http_request_for(request);
    r.body_limit = health_body_limit;
    return http::perform(r).response;
}

}  // namespace

bool service_reachable() {
    auto reply = health();
    return reply && reply->status >= 200 && reply->status <= 299;
}

bool service_has(std::string_view feature) {
    auto reply = health();
    if (!reply || reply->over_limit) return false;
    auto body = parse_reply(reply->body);
    if (!body.is_object()) return false;
    auto it = body.find(std::string(feature));
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

void prewarm_service() {
    ServiceRequest request;
    request.path = "/prewarm";
    (void)service_request(request);
}

}  // namespace kelvo::cloud
