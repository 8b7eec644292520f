/*
 * Turns the argument list, without the program name, into Options or into the first error met. The
 * subcommands transcribe and models are recognised only as the first argument, and each has its
 * own small grammar. Everything else is a flat list of flags, some of which take the next argument
 * as their value. Parsing stops at the first error and leaves the options partly filled, so
 * callers check error first.
 */
#include "app/options.h"

#include <charconv>

#include "app/config.h"

namespace kelvo {

ParsedOptions parse_options(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    auto& o = parsed.options;
    // Set before any branch, so every return, error ones included, carries the default log path
    // unless --log replaces it.
    o.log_path = std::string(config::log_path);
    if (!args.empty() && args[0] == "transcribe") {
        // The file must be the second argument and must not look like a flag, so `transcribe
        // --prompt x` is rejected rather than reading --prompt as a file name.
        if (args.size() < 2 || args[1].starts_with("--")) {
            parsed.error = "transcribe needs a WAV file";
            return parsed;
        }
        o.transcribe_file = args[1];
        for (size_t i = 2; i < args.size(); ++i) {
            if (args[i] != "--prompt") {
                parsed.error = "unknown option " + args[i];
                return parsed;
            }
            if (i + 1 >= args.size()) {
                parsed.error = "--prompt needs a text";
                return parsed;
            }
            // ++i skips the text so it is not read as an option; a repeated --prompt overwrites
            // the earlier one.
            o.transcribe_prompt = args[++i];
        }
        return parsed;
    }
    if (!args.empty() && args[0] == "models") {
        o.models = "list";
        // A bare `models` means list. Anything after it must be download, followed only by
        // --force, which may repeat.
        if (args.size() == 1) return parsed;
        if (args[1] != "download") {
            parsed.error = "unknown models command " + args[1];
            return parsed;
        }
        o.models = "download";
        for (size_t i = 2; i < args.size(); ++i) {
            if (args[i] != "--force") {
                parsed.error = "unknown option " + args[i];
                return parsed;
            }
            o.models_force = true;
        }
        return parsed;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        // Takes the next argument as this flag's value by advancing the loop index. At the end of
        // the list it records the error and returns null, and the caller must then return at once.
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                parsed.error = a + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--sim") o.sim = true;
        else if (a == "--serve") o.serve = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--toggle-dictation") o.handoff = "toggle-dictation";
        else if (a == "--speak-note") o.handoff = "speak-note";
        else if (a == "--port") {
            const auto* v = value("a port number");
            if (!v) return parsed;
            int port = -1;
            // The number must use up the whole text and stay in range. "80x" fails the end check
            // and "70000" the range check. "-1" parses but fails port < 0, so the -1 default
            // cannot be given explicitly.
            auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
            if (ec != std::errc() || end != v->data() + v->size() || port < 0 || port > 65535) {
                parsed.error = "--port needs a port number from 0 to 65535";
                return parsed;
            }
            o.port = port;
        } else if (a == "--log") {
            const auto* v = value("a file path");
            if (!v) return parsed;
            if (v->empty()) {
                parsed.error = "--log needs a file path";
                return parsed;
            }
            o.log_path = *v;
        } else {
            parsed.error = "unknown option " + a;
            return parsed;
        }
    }
    return parsed;
}

std::string usage() {
    return "usage: kelvo-flow [--sim] [--serve] [--port N] [--log FILE]\n"
           "       kelvo-flow transcribe FILE.wav [--prompt TEXT]\n"
           "       kelvo-flow models [download [--force]]\n"
           "       kelvo-flow --toggle-dictation | --speak-note\n"
           "  --sim       run on the scriptable stand-in platform (no display, sound or desktop needed)\n"
           "  --serve     show the page in a browser instead of windows (the default without a display)\n"
           "  --toggle-dictation  start or finish hands-free dictation in the running Kelvo Flow, as a tap\n"
           "                      of the dictation key does (bind it to a shortcut where the key cannot be read)\n"
           "  --speak-note        start a spoken folder note in the running Kelvo Flow\n"
           "  models              list the speech models found, and where\n"
           "  models download     download the missing speech models into the data folder (--force: again)\n"
           "  --port N    the browser page's port (0 picks a free one; default " +
           std::to_string(config::default_serve_port) +
           ")\n"
           "  --log FILE  the process log (default " +
           std::string(config::log_path) + ")\n";
}

}  // namespace kelvo
