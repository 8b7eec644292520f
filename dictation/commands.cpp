#include "dictation/commands.h"

#include "app/bridge/handlers.h"
#include "app/shared_state.h"
#include "dictation/session.h"

namespace kelvo {
namespace {

std::optional<std::string> optional_string(const nlohmann::json& args, const char* key) {
    auto it = args.is_object() ? args.find(key) : args.end();
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bridge::Answer answer(const dictation::Outcome<std::string>& outcome) {
    return outcome.ok() ? bridge::ok(*outcome.value) : bridge::fail(outcome.error);
}

}  // namespace

void install_dictation_commands() {
    using namespace bridge;
    register_handler("start_native_recording", RunMode::at_once, [](const CallContext&, const nlohmann::json&) {
        if (auto error = dictation::start_recording()) return fail("internal: couldn't start the recording: " + *error);
        return ok();
    });
    register_handler("stop_native_recording_and_transcribe", RunMode::blocking,
                     [](const CallContext&, const nlohmann::json& args) {
                         return answer(dictation::stop_and_transcribe(optional_string(args, "prompt")));
                     });
    register_handler("transcribe_live_partial", RunMode::blocking, [](const CallContext&, const nlohmann::json& args) {
        return answer(dictation::live_partial(optional_string(args, "prompt")));
    });
    register_handler("set_speech_hints", RunMode::at_once, [](const CallContext&, const nlohmann::json& args) {
        dictation::set_speech_hints(args["words"].get<std::vector<std::string>>());
        return ok();
    });
    register_handler("main_wants_level", RunMode::at_once, [](const CallContext&, const nlohmann::json& args) {
        shared().main_wants_level.store(args["on"].get<bool>());
        return ok();
    });
}

}  // namespace kelvo
