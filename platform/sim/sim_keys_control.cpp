/*
 * Parses the "keys" and "tray" ops of /sim. script_sim_keys applies fail_escape first, then checks
 * the whole timeline before playing any of it, optionally presses Esc, and answers the key status.
 * script_sim_tray applies fail_show, clicks an item when asked, and answers what the tray shows.
 */
#include "platform/sim/sim_keys_control.h"

namespace kelvo::platform {
namespace {

// At most this many steps in one timeline, each waiting at most a minute.
constexpr std::size_t sim_keys_max_steps = 1000;
// Waits are compared as doubles, because JSON numbers may arrive as floating point.
constexpr double sim_keys_max_wait_ms = 60000;

// An unknown name gives nothing, which the caller turns into a rejection.
std::optional<KeyInput> sim_key_input(const std::string& name) {
    if (name == "dictation") return KeyInput::dictation_key;
    if (name == "control") return KeyInput::control;
    if (name == "other") return KeyInput::other_key;
    if (name == "button") return KeyInput::mouse_button;
    return std::nullopt;
}

const char* sim_key_name(KeyInput input) {
    switch (input) {
        case KeyInput::dictation_key: return "dictation";
        case KeyInput::control: return "control";
        case KeyInput::mouse_button: return "button";
        // other_key falls through to "other", and so does any value outside the enum.
        case KeyInput::other_key: break;
    }
    return "other";
}

nlohmann::json sim_keys_status(const SimKeys& keys) {
    const auto s = keys.status();
    nlohmann::json last = nullptr;
    if (s.last_change)
        last = {{"key", sim_key_name(s.last_change->input)},
                {"down", s.last_change->down},
                {"at_ms", sim_clock_ms(s.last_change->at)}};
    // pending is read under a separate lock from the status, so the two may come from slightly
    // different moments while a timeline plays.
    return {{"started", s.started},
            {"dictation_key", s.dictation_keysym},
            {"escape_grabbed", s.escape_grabbed},
            {"escape_grabs", s.escape_grabs},
            {"pending", keys.pending_steps()},
            {"last_change", last}};
}

// present tells a missing key apart from one that is given. A given key that is null or not a
// string yields nothing, which clears the failure.
std::optional<std::string> optional_text(const nlohmann::json& request, const char* key, bool& present) {
    auto it = request.find(key);
    present = it != request.end();
    return present && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

}  // namespace

SimReply script_sim_keys(SimKeys* keys, const nlohmann::json& request) {
    if (!keys) return sim_fail("not_available: no sim keys");
    bool present = false;
    auto fail_escape = optional_text(request, "fail_escape", present);
    // fail_escape takes effect even when the timeline below is then rejected.
    if (present) keys->fail_escape_grab(std::move(fail_escape));

    std::vector<SimKeys::Step> steps;
    if (auto it = request.find("timeline"); it != request.end()) {
        // The size limit is checked before any step is parsed. The checks that follow reject the
        // whole timeline at its first bad step, before any step plays.
        if (!it->is_array() || it->size() > sim_keys_max_steps)
            return sim_fail("bad_request: timeline must be an array of at most 1000 steps");
        for (const auto& step : *it) {
            if (!step.is_object()) return sim_fail("bad_request: a timeline step must be an object");
            auto key = step.find("key");
            auto input = key != step.end() && key->is_string() ? sim_key_input(key->get<std::string>()) : std::nullopt;
            if (!input) return sim_fail("bad_request: key must be dictation, control, other or button");
            auto down = step.find("down");
            if (down == step.end() || !down->is_boolean()) return sim_fail("bad_request: down must be true or false");
            double after = 0;
            if (auto a = step.find("after_ms"); a != step.end()) {
                if (!sim_whole_number(*a, sim_keys_max_wait_ms))
                    return sim_fail("bad_request: after_ms must be a whole number from 0 to 60000");
                after = a->get<double>();
            }
            steps.push_back({*input, down->get<bool>(), std::chrono::milliseconds(static_cast<long long>(after))});
        }
    }
    // A missing or empty timeline needs no listener, but a non-empty one fails when start has
    // never been called.
    if (!steps.empty() && !keys->play(std::move(steps))) return sim_fail("not_available: nobody watches the keys yet");
    // Esc is pressed once the timeline has been started, not once it has finished, so it may come
    // before the timeline's steps. The status is taken before the press.
    if (request.value("escape", false)) {
        auto reply = sim_keys_status(*keys);
        reply["escape_handled"] = keys->press_escape();
        return sim_ok(reply);
    }
    return sim_ok(sim_keys_status(*keys));
}

SimReply script_sim_tray(SimTray* tray, const nlohmann::json& request) {
    if (!tray) return sim_fail("not_available: no sim tray");
    bool present = false;
    auto fail_show = optional_text(request, "fail_show", present);
    if (present) tray->fail_show(std::move(fail_show));
    if (auto it = request.find("click"); it != request.end()) {
        if (!it->is_string()) return sim_fail("bad_request: click must be an item id");
        // The item id is cut to 64 characters in the error.
        if (!tray->click(it->get<std::string>())) return sim_fail("not_found: the tray has no item " + it->get<std::string>().substr(0, 64));
    }
    auto shown = tray->shown();
    // When nothing is shown, the reply carries only "shown": false.
    if (!shown) return sim_ok({{"shown", false}});
    nlohmann::json menu = nlohmann::json::array();
    for (const auto& item : shown->menu) menu.push_back({{"id", item.id}, {"title", item.title}});
    return sim_ok({{"shown", true}, {"id", shown->icon.id}, {"tooltip", shown->icon.tooltip},
                   {"size", shown->icon.size}, {"menu", menu}});
}

}  // namespace kelvo::platform
