/*
 * Checks clear, the three optional texts and queue before anything changes. It then builds the new
 * script from either an empty one or the current one and stores it in one call.
 */
#include "platform/sim/sim_transcripts_control.h"

namespace kelvo::platform {
namespace {

using nlohmann::json;

json transcripts_optional(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json describe_transcripts(const SimTranscripts& t) {
    const auto s = t.scripted();
    const auto a = t.answered();
    return {{"script",
             {{"queue", s.queue},
              {"text", transcripts_optional(s.text)},
              {"error", transcripts_optional(s.error)},
              {"partial", transcripts_optional(s.partial)}}},
            {"answered", {{"finals", a.finals}, {"partials", a.partials}}}};
}

}  // namespace

SimReply script_sim_transcripts(SimTranscripts* transcripts, const json& request) {
    if (!transcripts) return sim_fail("bad_request: there is no scripted transcriber in this run");
    // Check everything before changing anything.
    auto clear = request.find("clear");
    if (clear != request.end() && !clear->is_boolean()) return sim_fail("bad_request: transcriber: clear must be true or false");
    for (const char* key : {"text", "error", "partial"}) {
        auto it = request.find(key);
        if (it != request.end() && !it->is_string() && !it->is_null())
            return sim_fail(std::string("bad_request: transcriber: ") + key + " must be a text or null");
    }
    auto queue = request.find("queue");
    if (queue != request.end()) {
        bool texts = queue->is_array();
        // When queue is not an array, the loop runs over an empty array, so it never iterates a
        // non-array value; texts is already false then.
        for (const auto& item : texts ? *queue : json::array()) texts = texts && item.is_string();
        if (!texts) return sim_fail("bad_request: transcriber: queue must be a list of texts");
    }

    // With clear, the members the request omits are gone too: {"clear": true, "text": "x"} leaves
    // only text.
    auto script = clear != request.end() && clear->get<bool>() ? SimTranscripts::Script{} : transcripts->scripted();
    auto set = [&](const char* key, std::optional<std::string>& slot) {
        auto it = request.find(key);
        if (it == request.end()) return;
        // A present null empties the slot; an absent key leaves it as it was after any clear.
        slot = it->is_null() ? std::nullopt : std::optional(it->get<std::string>());
    };
    set("text", script.text);
    set("error", script.error);
    set("partial", script.partial);
    // A given queue replaces the remaining one whole; it is not appended.
    if (queue != request.end()) script.queue = queue->get<std::deque<std::string>>();
    transcripts->script(std::move(script));
    return sim_ok(describe_transcripts(*transcripts));
}

}  // namespace kelvo::platform
