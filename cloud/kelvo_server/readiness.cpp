/*
 * Probes the cloud service's "/health" endpoint with its own short time-out and reply cap.
 * Reachability reads only the status, while a feature query reads one boolean member of the JSON
 * body. Each call sends a fresh request; the warm-up sends "/prewarm" and ignores the outcome.
 */
#include "cloud/kelvo_server/readiness.h"

#include "cloud/kelvo_server/http_status.h"
#include "cloud/kelvo_server/service.h"
#include "cloud/kelvo_server/service_params.h"
#include "cloud/kelvo_server/service_reply.h"

namespace kelvo::cloud {
namespace {

std::optional<http::Response> health() {
    const ServiceParams p = default_service_params();
    ServiceRequest request;
    request.path = "/health";
    request.timeout = ms(p.health_timeout_ms);
    http::Request r = http_request_for(request);
    // A health reply is small; a larger one is cut off (its status still counts).
    r.reply_limit_bytes = p.health_reply_limit_bytes;
    // Gives nullopt when no response arrived at all; the transport error text is dropped.
    return http::perform(r).response;
}

}  // namespace

bool service_reachable() {
    auto reply = health();
    return reply && http::is_success(reply->status);
}

bool service_has(std::string_view feature) {
    auto reply = health();
    // A cut-off body cannot be parsed reliably, so a truncated reply counts as lacking the
    // feature.
    if (!reply || reply->over_limit) return false;
    auto body = parse_reply(reply->body);
    if (!body.is_object()) return false;
    auto it = body.find(std::string(feature));
    // Only a JSON true counts: the string "true" or the number 1 give false.
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

void prewarm_service() {
    ServiceRequest request;
    request.path = "/prewarm";
    (void)service_request(request);
}

}  // namespace kelvo::cloud
