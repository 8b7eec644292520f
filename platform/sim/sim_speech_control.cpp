/*
 * Validates a speech op fully before touching the recogniser. It then starts from the current
 * script, overwrites only the members present and stores the result in one call, answering with
 * the script and the observed counters.
 */
#include "platform/sim/sim_speech_control.h"

#include <cmath>

namespace kelvo::platform {
namespace {

using nlohmann::json;

// An empty array passes, so "partials": [] clears the partial texts.
bool list_of_texts(const json& v) {
    if (!v.is_array()) return false;
    for (const auto& item : v)
        if (!item.is_string()) return false;
    return true;
}

json describe(const SimSpeech& speech) {
    const auto script = speech.scripted();
    const auto seen = speech.seen();
    return {{"script",
             {{"status", script.auth_status},
              {"user_locale", script.user_locale},
              {"on_device", script.on_device},
              {"task_starts", script.task_starts},
              {"partials", script.partials},
              {"final", script.final_text ? json(*script.final_text) : json(nullptr)},
              {"final_delay_ms", script.final_delay.count()},
              {"fail", script.error_at_end}}},
            {"seen",
             {{"tasks_started", seen.tasks_started},
              {"tasks_cancelled", seen.tasks_cancelled},
              {"auth_requests", seen.auth_requests},
              {"contextual_strings", seen.contextual_strings},
              {"samples", seen.samples}}}};
}

}  // namespace

SimReply script_sim_speech(SimSpeech* speech, const json& request) {
    const auto fail = sim_fail;
    if (!speech) return fail("bad_request: there is no sim recogniser in this run");
    // Check everything before changing anything.
    // A null member is an absent one, except "final", where null means that none ever comes.
    auto member = [&](const char* key) -> const json* {
        auto it = request.find(key);
        // For example {"status": null} leaves the status as it is, while {"final": null} is
        // returned as a member and later clears the final text.
        return it == request.end() || (it->is_null() && std::string(key) != "final") ? nullptr : &*it;
    };
    const json* status = member("status");
    const json* user_locale = member("user_locale");
    const json* on_device = member("on_device");
    const json* task_starts = member("task_starts");
    const json* partials = member("partials");
    const json* final_text = member("final");
    const json* delay = member("final_delay_ms");
    const json* failure = member("fail");
    // Accepts any whole number from 0 to 3, including a float such as 2.0, which get<int> then
    // reads as 2.
    if (status && !sim_whole_number(*status, 3)) return fail("bad_request: speech: status must be 0, 1, 2 or 3");
    if (user_locale && !user_locale->is_string()) return fail("bad_request: speech: user_locale must be a text");
    if (on_device && !list_of_texts(*on_device)) return fail("bad_request: speech: on_device must be a list of texts");
    if (task_starts && !task_starts->is_boolean())
        return fail("bad_request: speech: task_starts must be true or false");
    if (partials && !list_of_texts(*partials)) return fail("bad_request: speech: partials must be a list of texts");
    // Null is allowed here because member keeps a null final.
    if (final_text && !final_text->is_string() && !final_text->is_null())
        return fail("bad_request: speech: final must be a text or null");
    // Zero delivers the final inside end_audio on its calling thread; 600000 ms is ten minutes.
    if (delay && !sim_whole_number(*delay, 600000)) return fail("bad_request: speech: final_delay_ms must be 0 to 600000");
    if (failure && !failure->is_boolean()) return fail("bad_request: speech: fail must be true or false");

    // Starting from the current script keeps every member the request omits.
    auto script = speech->scripted();
    if (status) script.auth_status = status->get<int>();
    if (user_locale) script.user_locale = user_locale->get<std::string>();
    // Duplicate locales collapse into the set.
    if (on_device) script.on_device = on_device->get<std::set<std::string>>();
    if (task_starts) script.task_starts = task_starts->get<bool>();
    if (partials) script.partials = partials->get<std::vector<std::string>>();
    if (final_text)
        script.final_text = final_text->is_null() ? std::nullopt : std::optional(final_text->get<std::string>());
    // get<long long> also reads a whole float such as 1500.0, which sim_whole_number has already
    // checked.
    if (delay) script.final_delay = std::chrono::milliseconds(delay->get<long long>());
    if (failure) script.error_at_end = failure->get<bool>();
    // A running task picks up new partials at its next append and new final settings at its
    // end_audio, since both read the script at that point.
    speech->script(std::move(script));
    return sim_ok(describe(*speech));
}

}  // namespace kelvo::platform
