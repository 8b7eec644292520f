/*
 * Registers three bridge commands. voice_state checks its arguments and passes a VoiceReport to
 * report_voice_state. stop_listening_now asks for a stop on behalf of the bar. system_watch
 * answers with the last or freshly measured status as JSON.
 */
#include "rescue/commands.h"

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "rescue/rescue.h"
#include "rescue/system_watch.h"

namespace kelvo::rescue {
namespace {

using bridge::Answer;
using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using bridge::RunMode;
using nlohmann::ordered_json;

// The run is a whole number of 0 or more, up to 2^64 - 1.
std::optional<std::uint64_t> run_of(const ordered_json& args) {
    auto it = args.find("run");
    if (it == args.end()) return std::nullopt;
    // Unsigned values are taken as they are; signed ones only when non-negative. So -1, 2.5 and
    // "3" all leave the run unset.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

void install_commands() {
    bridge::register_handler("voice_state", RunMode::at_once, [](const CallContext&, const ordered_json& args) -> Answer {
        auto phase = bridge::required_string(args, "phase");
        if (!phase.ok()) return fail(phase.error);
        auto run = run_of(args);
        if (!run) return fail("bad_request: voice_state: argument run must be a whole number of 0 or more");
        VoiceReport report{phase_from_text(phase.value), *run, std::nullopt};
        // limitSecs is optional: absent or null leaves it unset, while any number, whole or not,
        // is read as a double.
        if (auto it = args.find("limitSecs"); it != args.end() && !it->is_null()) {
            if (!it->is_number()) return fail("bad_request: voice_state: argument limitSecs must be a number");
            report.limit_secs = it->get<double>();
        }
        report_voice_state(report);
        return ok();
    });
    // The reason the page gives is not passed on: every stop from here is the bar's.
    bridge::register_handler("stop_listening_now", RunMode::blocking, [](const CallContext&, const ordered_json&) {
        // The page's arguments are ignored; only the fixed source text reaches stop_request.
        stop_request("bar");
        return ok();
    });
    bridge::register_handler("system_watch", RunMode::blocking, [](const CallContext&, const ordered_json&) {
        // Blocking mode, since the status may have to be measured before the answer.
        return ok(to_json(last_or_measured_status()));
    });
}

}  // namespace kelvo::rescue
