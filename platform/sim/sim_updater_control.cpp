/*
 * Turns a /sim "updater" request into a SimUpdater script. It starts from the current script and
 * applies each member present in the request. The result is stored only after every member has
 * passed, so a bad member returns a failure and leaves the updater as it was. The reply counts the
 * checks, installations and relaunches made so far.
 */
#include "platform/sim/sim_updater_control.h"

namespace kelvo::platform {
namespace {

// Upper bound passed to sim_whole_number for piece sizes and total_bytes.
constexpr double sim_update_bytes_max = 1e15;
constexpr size_t sim_update_chunks_max = 100'000;

}  // namespace

SimReply script_sim_updater(SimUpdater* updater, const nlohmann::json& request) {
    if (!updater) return sim_fail("not_available: no sim updater");
    SimUpdater::Script s = updater->current_script();
    if (request.contains("offer")) {
        const auto& v = request["offer"];
        if (v.is_null()) s.check = std::monostate{};
        else if (v.is_string()) s.check = UpdateOffer{v.get<std::string>(), {}, {}, "https://sim.invalid/update.tar.gz", "sim"};
        else return sim_fail("bad_request: offer must be a version text or null");
    }
    // Read after offer, so when a request gives both, check_failure is the check answer that is
    // stored.
    if (request.contains("check_failure")) {
        const auto& v = request["check_failure"];
        if (!v.is_object() || !v.value("message", nlohmann::json()).is_string())
            return sim_fail("bad_request: check_failure needs a message");
        s.check = UpdateFailure{v.value("network", false), v["message"].get<std::string>()};
    }
    if (request.contains("chunks")) {
        const auto& v = request["chunks"];
        // An empty list is accepted and leaves the download with no pieces, so no progress is
        // reported and hold_download never pauses.
        if (!v.is_array() || v.size() > sim_update_chunks_max) return sim_fail("bad_request: chunks must be a list of sizes");
        std::vector<uint64_t> chunks;
        for (const auto& c : v) {
            if (!sim_whole_number(c, sim_update_bytes_max)) return sim_fail("bad_request: chunks must be a list of sizes");
            chunks.push_back(c.get<uint64_t>());
        }
        s.chunks = std::move(chunks);
    }
    if (request.contains("total_bytes")) {
        const auto& v = request["total_bytes"];
        if (v.is_null()) s.total_bytes.reset();
        else if (sim_whole_number(v, sim_update_bytes_max)) s.total_bytes = v.get<uint64_t>();
        else return sim_fail("bad_request: total_bytes must be a size or null");
    }
    for (const char* key : {"download_failure", "install_failure"}) {
        if (!request.contains(key)) continue;
        const auto& v = request[key];
        std::optional<UpdateFailure> failure;
        // A text becomes a failure whose first member is false, the member check_failure fills
        // from "network"; null clears the scripted failure.
        if (v.is_string()) failure = UpdateFailure{false, v.get<std::string>()};
        else if (!v.is_null()) return sim_fail(std::string("bad_request: ") + key + " must be a text or null");
        (std::string_view(key) == "download_failure" ? s.download_failure : s.install_failure) = failure;
    }
    updater->script(std::move(s));
    return sim_ok({{"checks", updater->checks()}, {"installs", updater->installs()}, {"relaunches", updater->relaunches()}});
}

}  // namespace kelvo::platform
