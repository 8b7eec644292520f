/*
 * Answers the test-control requests of a --sim run. Each request is a JSON object whose op picks a
 * handler, and each answer is built with bridge::ok or bridge::fail. Some ops are handled here,
 * against the headless shell, the event hub, and the sim clock, process runner and keys. The rest
 * go to the platform's scripting functions, whose SimReply answer() turns into an Answer.
 * wav_reader and backend_params let a WAV file named by KELVO_SIM_MICROPHONE feed the sim
 * microphone.
 */
#include "app/sim_control.h"

#include <cstdlib>

#include "app/events.h"
#include "app/log.h"
#include "dictation/wav_file.h"
#include "platform/sim/sim_bar_panel_control.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop_control.h"
#include "platform/sim/sim_notifications_control.h"
#include "platform/sim/sim_keys_control.h"
#include "platform/sim/sim_process_runner.h"
#include "platform/sim/sim_speech_control.h"
#include "platform/sim/sim_transcripts_control.h"
#include "platform/sim/sim_updater_control.h"
#include "platform/text/log_text.h"
#include "system/global_shortcuts.h"

namespace kelvo::sim_control {
namespace {

// Requests keep their order, so an emitted payload reaches the page as the test wrote it.
using nlohmann::ordered_json;
using bridge::fail;
using bridge::ok;

// An unknown op is quoted in the error at most this long.
constexpr std::size_t quoted_op_bytes = 64;

// These are the fields a test sees for each window from the windows op.
ordered_json window_json(const platform::WindowState& w) {
    return {{"label", w.label}, {"title", w.title},   {"visible", w.visible},
            {"width", w.width}, {"height", w.height}, {"background", w.background}};
}

const std::string* string_member(const ordered_json& request, const char* key) {
    auto it = request.find(key);
    // Null both when the key is absent and when it holds a non-string, so callers treat both as a
    // missing value.
    return it != request.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bridge::Answer emit(const ordered_json& request) {
    const auto* name = string_member(request, "name");
    if (!name) return fail("bad_request: emit needs a name");
    // A missing payload is sent as JSON null.
    ordered_json payload = request.contains("payload") ? request["payload"] : ordered_json(nullptr);
    auto target = request.find("target");
    // An absent or null target broadcasts through events::emit, and a string target goes through
    // emit_to. A target of any other type counts as not sent.
    bool sent = target == request.end() || target->is_null()
                    ? events::emit(*name, payload)
                    : target->is_string() && events::emit_to(target->get<std::string>(), *name, payload);
    return sent ? ok() : fail("bad_request: the event was not sent (check its name and target)");
}

bridge::Answer answer(const platform::SimReply& reply) { return reply.ok ? ok(reply.value) : fail(reply.error); }

bridge::Answer clock(const Facilities& sim, const ordered_json& request) {
    platform::SimClock* clock = sim.parts.clock;
    if (!clock) return fail("not_available: no sim clock");
    // real_time is applied before advance_ms and is ignored unless it is a boolean.
    if (auto it = request.find("real_time"); it != request.end() && it->is_boolean())
        clock->follow_real_time(it->get<bool>());
    if (auto it = request.find("advance_ms"); it != request.end()) {
        if (!it->is_number() || it->get<double>() < 0) return fail("bad_request: advance_ms must be a number >= 0");
        // advance_ms may be fractional: 1.5 becomes 1500 microseconds, and anything below a
        // microsecond is truncated.
        clock->advance(std::chrono::microseconds(static_cast<long long>(it->get<double>() * 1000)));
    }
    // Answers with clock->sleepers() whatever the request held, so an empty request just reads it.
    return ok(ordered_json{{"sleepers", clock->sleepers()}});
}

bridge::Answer processes(const Facilities& sim, const ordered_json& request) {
    platform::SimProcessRunner* runner = sim.parts.processes;
    if (!runner) return fail("not_available: no sim process runner");
    // With script, the request sets the result the runner gives for that program. Missing fields
    // default to a started run with exit code 0 and empty output. Without script, the op lists the
    // recorded runs.
    if (const auto* program = string_member(request, "script")) {
        platform::ProcessResult result;
        result.started = request.value("started", true);
        result.exit_code = request.value("exit_code", 0);
        result.out = request.value("out", std::string());
        result.err = request.value("err", std::string());
        runner->script(*program, result);
        return ok();
    }
    ordered_json runs = ordered_json::array();
    for (const auto& r : runner->runs())
        runs.push_back({{"program", r.program}, {"args", r.args}, {"input", r.input ? ordered_json(*r.input) : ordered_json(nullptr)}});
    return ok(runs);
}

// Presses a global shortcut as the user would ("press": its text), or makes the next grabs
// fail as when another application holds them ("fail": the error, null: grabs succeed).
// Answers the shortcuts grabbed now, written out.
bridge::Answer shortcut(const Facilities& sim, const ordered_json& request) {
    platform::SimKeys* keys = sim.parts.keys;
    if (!keys) return fail("not_available: no sim keys");
    // One request may carry both fail and press; fail is applied first.
    if (auto it = request.find("fail"); it != request.end()) {
        if (!it->is_null() && !it->is_string()) return fail("bad_request: fail must be an error text or null");
        keys->fail_shortcut_grab(it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt);
    }
    ordered_json reply = ordered_json::object();
    if (auto it = request.find("press"); it != request.end()) {
        if (!it->is_string()) return fail("bad_request: press must be a shortcut such as Alt+Space");
        auto parsed = system::parse_accelerator(it->get_ref<const std::string&>());
        if (!parsed.shortcut) return fail(parsed.error);
        // A press_shortcut that returns false is reported as not_found, with the shortcut in
        // accelerator text.
        if (!keys->press_shortcut(*parsed.shortcut))
            return fail("not_found: nothing holds " + system::accelerator_text(*parsed.shortcut));
        reply["pressed"] = system::accelerator_text(*parsed.shortcut);
    }
    // The status is read after any fail or press, so the answer shows the grabs as they stand
    // after this request.
    const auto status = keys->status();
    ordered_json grabbed = ordered_json::array();
    for (const auto& s : status.shortcuts) grabbed.push_back(system::accelerator_text(s));
    reply["grabbed"] = grabbed;
    reply["grabs"] = status.shortcut_grabs;
    return ok(reply);
}

}  // namespace

bridge::Answer handle(const Facilities& sim, const ordered_json& request) {
    const auto* op = string_member(request, "op");
    if (!op) return fail("bad_request: the request needs an op");
    if (*op == "emit") return emit(request);
    if (*op == "event_clients") {
        ordered_json counts = ordered_json::object();
        // Without a hub or shell, event_clients and windows answer an empty object or list rather
        // than failing.
        if (sim.hub)
            for (const auto& [label, n] : sim.hub->counts()) counts[label] = n;
        return ok(counts);
    }
    if (*op == "windows") {
        ordered_json list = ordered_json::array();
        if (sim.shell)
            for (const auto& w : sim.shell->windows()) list.push_back(window_json(w));
        return ok(list);
    }
    if (*op == "theme") {
        const auto* theme = string_member(request, "theme");
        if (!theme || (*theme != "dark" && *theme != "light")) return fail("bad_request: theme must be dark or light");
        // The theme is checked even when there is no shell. A bad theme still fails, and a good
        // one answers ok without effect.
        if (sim.shell) sim.shell->change_theme(*theme == "dark" ? platform::Theme::dark : platform::Theme::light);
        return ok();
    }
    if (*op == "clock") return clock(sim, request);
    if (*op == "processes") return processes(sim, request);
    if (*op == "shortcut") return shortcut(sim, request);
    // The stand-ins read their scripts by key; order means nothing to them.
    const nlohmann::json script(request);
    // Each scripting function gets its sim part, which may be null; what happens then is up to
    // that function.
    if (*op == "microphone") return answer(platform::script_sim_microphone(sim.parts.microphone, script, wav_reader()));
    if (*op == "speech") return answer(platform::script_sim_speech(sim.parts.speech, script));
    if (*op == "updater") return answer(platform::script_sim_updater(sim.parts.updater, script));
    if (*op == "notifications") return answer(platform::script_sim_notifications(sim.parts.notifications, script));
    if (*op == "keys") return answer(platform::script_sim_keys(sim.parts.keys, script));
    if (*op == "tray") return answer(platform::script_sim_tray(sim.parts.tray, script));
    if (*op == "transcriber") return answer(platform::script_sim_transcripts(sim.parts.transcripts, script));
    if (*op == "pointer") return answer(platform::script_sim_pointer(sim.parts.bar_panel, script));
    if (*op == "monitors") return answer(platform::script_sim_monitors(sim.parts.bar_panel, script));
    if (*op == "panel") return answer(platform::script_sim_panel(sim.parts.bar_panel, script));
    // An op still unmatched is offered to the desktop handler, which answers with nothing for an
    // op it does not know. Only then is the op reported unknown.
    if (sim.parts.desktop)
        if (auto reply = platform::sim_desktop_op(*sim.parts.desktop, *op, script)) return answer(*reply);
    return fail("bad_request: unknown op " + text::for_log(*op, quoted_op_bytes));
}

platform::SimSoundReader wav_reader() {
    return [](const std::string& path, std::string& error) -> std::optional<platform::SoundSamples> {
        auto wav = dictation::read_wav_file(path);
        // A WAV that cannot be read leaves its error in the caller's string and yields no samples.
        if (!wav.ok()) {
            error = wav.error;
            return std::nullopt;
        }
        return std::move(*wav.value);
    };
}

platform::SimBackendParams backend_params() {
    platform::SimBackendParams params;
    const char* path = std::getenv("KELVO_SIM_MICROPHONE");
    // An unset or empty KELVO_SIM_MICROPHONE leaves the params at their defaults.
    if (!path || !*path) return params;
    std::string error;
    params.microphone_sound = wav_reader()(path, error);
    // A file that cannot be read is only logged; the backend still starts, with microphone_sound
    // left empty.
    if (!params.microphone_sound) log::line("[rec] the sim microphone cannot play " + text::for_log(path, log::limits().name_bytes) + ": " + text::for_log(error, log::limits().name_bytes));
    return params;
}

}  // namespace kelvo::sim_control
