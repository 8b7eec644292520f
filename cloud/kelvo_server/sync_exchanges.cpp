/*
 * Wraps the three sync exchanges, push, download and erase, as service calls that need sign-in,
 * and writes one log line per exchange. Push and download replace the whole-request time-out with
 * the sync time-out, while erase keeps the client's. Log lines carry counts and error codes, never
 * record contents, and values from the service pass through log_safe with the configured byte
 * limits.
 */
#include "cloud/kelvo_server/sync_exchanges.h"

#include "app/log.h"
#include "cloud/kelvo_server/service.h"
#include "cloud/kelvo_server/service_params.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::cloud {
namespace {

ms sync_timeout() { return ms(default_service_params().sync_timeout_ms); }

// Only the code of an error goes to the log: the rest may quote note content.
std::string logged_code(const std::string& error) {
    // Keeps the text before the first ':', so "sign_in: not signed in" logs as "sign_in".
    return log_safe(error_code(error), default_service_params().log_name_bytes);
}

}  // namespace

std::string sync_changes_path(const std::optional<std::string>& since) {
    std::string path = "/sync/changes?limit=500";
    if (!since || since->empty()) return path;
    path += "&since=";
    // Only digits and '.' survive, so `since` cannot add query parameters: "1712.5&x=1" becomes
    // "1712.51". A value with neither leaves "&since=" empty.
    for (char c : *since)
        if ((c >= '0' && c <= '9') || c == '.') path.push_back(c);
    return path;
}

Result sync_push(const nlohmann::ordered_json& changes) {
    // A non-array is still sent as given, but is logged as 0 records.
    const size_t n = changes.is_array() ? changes.size() : 0;
    nlohmann::ordered_json body;
    body["changes"] = changes;
    Result reply = service_call({"POST", "/sync/push", body, true, sync_timeout()});
    if (!reply.ok()) {
        log::line("[sync] push of " + std::to_string(n) + " failed: " + logged_code(reply.error));
        return reply;
    }
    // An absent or non-array "accepted", "conflicts" or "rejected" member is logged as 0.
    log::line("[sync] pushed " + std::to_string(n) + ": " + std::to_string(array_length(reply.value, "accepted")) +
              " accepted, " + std::to_string(array_length(reply.value, "conflicts")) + " conflicts, " +
              std::to_string(array_length(reply.value, "rejected")) + " rejected");
    return reply;
}

Result sync_changes(const std::optional<std::string>& since) {
    Result reply = service_call({"GET", sync_changes_path(since), nullptr, true, sync_timeout()});
    if (!reply.ok()) {
        log::line("[sync] download failed: " + logged_code(reply.error));
        return reply;
    }
    // Stays null when the member is absent, so the line then reads "more: null".
    nlohmann::ordered_json more = nullptr;
    if (reply.value.is_object())
        if (auto it = reply.value.find("more"); it != reply.value.end()) more = *it;
    // The member is written as JSON; a long or nested value is cut so the line stays one line.
    log::line("[sync] downloaded " + std::to_string(array_length(reply.value, "changes")) +
              " changes, more: " +
              log_safe(more.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                       default_service_params().log_value_bytes));
    return reply;
}

Result sync_erase() {
    nlohmann::ordered_json body;
    body["confirm"] = true;
    // The body is {"confirm": true}, and no time-out is set, so the client's default applies.
    Result reply = service_call({"POST", "/sync/erase", body, true, std::nullopt});
    log::line(std::string("[sync] erase: ") + (reply.ok() ? "done" : "failed"));
    return reply;
}

}  // namespace kelvo::cloud
