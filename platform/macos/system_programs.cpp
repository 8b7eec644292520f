/*
 * Builds process requests for macOS system tools: pbcopy for the clipboard, open for bundles,
 * applications and settings addresses, and afplay for the dictation sounds. A request is waited
 * for unless it is built with wait false, as the address and sound requests are.
 */
#include "platform/macos/system_programs.h"

namespace kelvo::macos {
namespace {

platform::ProcessRequest program_request(std::string program, std::vector<std::string> args, bool wait = true) {
    platform::ProcessRequest r;
    r.program = std::move(program);
    r.args = std::move(args);
    r.wait = wait;
    return r;
}

}  // namespace

platform::ProcessRequest pbcopy_request(std::string_view text) {
    auto r = program_request("pbcopy", {});
    r.input = std::string(text);
    return r;
}

platform::CopyResult pbcopy_result(const platform::ProcessResult& result) {
    // A start failure carries the runner's failure text. Otherwise the text is empty and success
    // depends only on exit code 0.
    if (!result.started) return {"Failed to run pbcopy: " + result.failure, false};
    return {"", result.exit_code == 0};
}

platform::CopyResult copy_with_pbcopy(platform::ProcessRunner& runner, std::string_view text) {
    return pbcopy_result(runner.run(pbcopy_request(text)));
}

platform::ProcessRequest open_bundle_request(const std::string& bundle_id) { return program_request("open", {"-b", bundle_id}); }

platform::ProcessRequest open_app_request(const std::string& name) { return program_request("open", {"-a", name}); }

std::string privacy_address(std::string_view pane) {
    return "x-apple.systempreferences:com.apple.preference.security?Privacy_" + std::string(pane);
}

platform::ProcessRequest open_address_request(std::string_view address) {
    return program_request("open", {std::string(address)}, false);
}

std::string sound_path(platform::DictationSound sound) {
    // The start sound is Tink, and every other value plays Pop.
    return std::string("/System/Library/Sounds/") + (sound == platform::DictationSound::start ? "Tink" : "Pop") +
           ".aiff";
}

platform::ProcessRequest afplay_request(platform::DictationSound sound) {
    // The sound plays at volume 0.35 and is not waited for.
    return program_request("afplay", {"-v", "0.35", sound_path(sound)}, false);
}

}  // namespace kelvo::macos
