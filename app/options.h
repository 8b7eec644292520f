#pragma once
// The command line.
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

struct Options {
    bool sim = false;          // every platform facility is the scriptable stand-in
    bool serve = false;        // show the page in a browser even when a display exists
    int port = -1;             // -1: the fixed default port
    std::string log_path;      // the process log
    bool help = false;
    bool version = false;
    std::optional<std::string> transcribe_file;    // `transcribe FILE.wav`: print its transcript, then exit
    std::optional<std::string> transcribe_prompt;  // its --prompt TEXT
    std::optional<std::string> models;  // `models` ("list") or `models download` ("download"): then exit
    bool models_force = false;          // `models download --force`
    std::optional<std::string> handoff;  // `--toggle-dictation` / `--speak-note`: hand it to the running process, then exit
};

struct ParsedOptions {
    Options options;
    std::string error;  // non-empty when the command line is wrong
};

ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage();

}  // namespace kelvo
