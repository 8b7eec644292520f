/*
 * C entry points between the core and the platform notification centre. kelvo_notify_init stores
 * the callback atomically and starts the centre with a handler that forwards only identifiers
 * carrying the reminder prefix. kelvo_notify_replace parses a JSON array of reminder items,
 * removes our pending requests that are missing from the new set, then adds them all. Status and
 * permission requests give unavailable when there is no centre.
 */
#include "speech_bridge/notify_bridge.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/handle.h"

namespace kelvo::notes {
namespace {

std::atomic<kelvo_notify_callback> notify_callback{nullptr};

// rfind at position 0 tests whether the identifier starts with the prefix.
bool is_ours(const std::string& identifier) { return identifier.rfind(reminder_request_prefix, 0) == 0; }

// The requests of a replace text, or nothing when any part of it is not a reminder item.
std::optional<std::vector<platform::NotificationRequest>> notify_requests(const char* text) {
    // Null or empty text gives nothing. Parsing runs with exceptions off, so invalid JSON comes
    // back discarded.
    if (!text || !*text) return std::nullopt;
    auto items = nlohmann::json::parse(text, nullptr, false);
    if (items.is_discarded() || !items.is_array()) return std::nullopt;
    std::vector<platform::NotificationRequest> requests;
    for (const auto& item : items) {
        // A single malformed item rejects the whole array, so replace returns -1 and changes
        // nothing.
        if (!item.is_object()) return std::nullopt;
        auto id = item.find("id"), title = item.find("title"), body = item.find("body"), at = item.find("at");
        if (id == item.end() || !id->is_string() || title == item.end() || !title->is_string() ||
            body == item.end() || !body->is_string() || at == item.end() || !at->is_number())
            return std::nullopt;
        const double ms = at->get<double>();
        constexpr double at_limit_ms = 8.64e15;  // the range of a JavaScript date
        // The time is floored to whole milliseconds, so 1500.9 becomes 1500.
        if (!std::isfinite(ms) || std::fabs(ms) > at_limit_ms) return std::nullopt;
        // The prefix is added so that is_ours recognises these requests later when deciding what
        // to remove or forward.
        requests.push_back({std::string(reminder_request_prefix) + id->get<std::string>(), title->get<std::string>(),
                            body->get<std::string>(), static_cast<std::int64_t>(std::floor(ms))});
    }
    return requests;
}

}  // namespace
}  // namespace kelvo::notes

extern "C" {

void kelvo_notify_init(kelvo_notify_callback callback) {
    using namespace kelvo;
    // The handler loads the callback on each delivery, so a later init replaces the callback
    // without restarting the handler.
    notes::notify_callback.store(callback);
    auto* centre = app::handle().notifications;
    if (!centre) return;
    centre->start([](const std::string& identifier) {
        // Only our own requests reach the core.
        if (!notes::is_ours(identifier)) return;
        if (auto cb = notes::notify_callback.load()) cb(identifier.c_str());
    });
}

int32_t kelvo_notify_status(void) {
    auto* centre = kelvo::app::handle().notifications;
    return centre ? centre->status() : kelvo::platform::notify_status::unavailable;
}

int32_t kelvo_notify_request(void) {
    auto* centre = kelvo::app::handle().notifications;
    return centre ? centre->request_permission() : kelvo::platform::notify_status::unavailable;
}

int32_t kelvo_notify_replace(const char* json) {
    using namespace kelvo;
    auto* centre = app::handle().notifications;
    if (!centre) return -1;
    auto requests = notes::notify_requests(json);
    // The count must fit the int32 return value.
    if (!requests || requests->size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return -1;
    std::set<std::string> keep;
    for (const auto& r : *requests) keep.insert(r.identifier);
    // Only our own pending requests that the new set drops go; without an answer, none do.
    if (auto pending = centre->pending()) {
        std::vector<std::string> gone;
        for (const auto& id : *pending)
            if (notes::is_ours(id) && !keep.count(id)) gone.push_back(id);
        if (!gone.empty()) centre->remove_pending(gone);
    }
    centre->add(*requests);
    // Returns the number of requests added. "[]" gives 0 and removes all our pending requests when
    // the centre answers with its pending list.
    return static_cast<int32_t>(requests->size());
}

}  // extern "C"
