/*
 * Connects the dictation commands to the bridge. Each handler reads its arguments with the
 * bridge's helpers and, if an argument cannot be read, answers with that error before doing
 * anything else; otherwise it calls into the session code. Starting, speech hints and the level
 * flag are registered to run at once, while stopping with transcription and live partials are
 * registered as blocking.
 */
#include "dictation/commands.h"

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "app/shared_state.h"
#include "dictation/session.h"

namespace kelvo::dictation {
namespace {

using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using nlohmann::ordered_json;

// Turns a session outcome into an answer: the text when it succeeded, otherwise its error passed
// on unchanged.
bridge::Answer answer(const Outcome<std::string>& outcome) {
    return outcome.ok() ? ok(*outcome.value) : fail(outcome.error);
}

}  // namespace

void install_commands() {
    using bridge::RunMode;
    bridge::register_handler("start_native_recording", RunMode::at_once, [](const CallContext&, const ordered_json&) {
        // start_recording returns an error string on failure, so any value means the recording did
        // not start, and it gets an internal prefix.
        if (auto error = start_recording()) return fail("internal: couldn't start the recording: " + *error);
        return ok();
    });
    bridge::register_handler("stop_native_recording_and_transcribe", RunMode::blocking,
                             [](const CallContext&, const ordered_json& args) {
                                 // If the optional prompt cannot be read, the call fails before
                                 // the recording is stopped.
                                 auto prompt = bridge::optional_string(args, "prompt");
                                 if (!prompt.ok()) return fail(prompt.error);
                                 return answer(stop_and_transcribe(prompt.value));
                             });
    bridge::register_handler("transcribe_live_partial", RunMode::blocking,
                             [](const CallContext&, const ordered_json& args) {
                                 auto prompt = bridge::optional_string(args, "prompt");
                                 if (!prompt.ok()) return fail(prompt.error);
                                 return answer(live_partial(prompt.value));
                             });
    bridge::register_handler("set_speech_hints", RunMode::at_once, [](const CallContext&, const ordered_json& args) {
        auto words = bridge::required_strings(args, "words");
        if (!words.ok()) return fail(words.error);
        set_speech_hints(words.value);
        return ok();
    });
    bridge::register_handler("main_wants_level", RunMode::at_once, [](const CallContext&, const ordered_json& args) {
        auto on = bridge::required_bool(args, "on");
        if (!on.ok()) return fail(on.error);
        // Only stores the flag in the shared state; nothing here starts or stops sending levels.
        shared().main_wants_level.store(on.value);
        return ok();
    });
}

}  // namespace kelvo::dictation
