#pragma once
// Getting the speech models: where each is published, fetching it into <dir>/<name>.part (resumed
// after an interruption), checking it, and only then moving it into place, so the engine never
// finds half a model.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/download/file_digest.h"

namespace kelvo::dictation {

struct ModelSource {
    std::string name;         // the file name in models/
    std::string description;  // "speech model", "voice-activity model"
    std::string url;
    // The published checksum, lower-case hex. Empty: none is published, and the file is accepted
    // on its size and the voice-activity model's own header instead.
    std::string digest;
    platform::DigestKind digest_kind = platform::DigestKind::sha1;
    uint64_t min_bytes = 1;
    uint64_t max_bytes = 0;  // also the download's cap
};

// The environment variable that replaces the models' address (for tests and mirrors).
inline constexpr const char* models_url_variable = "KELVO_MODELS_URL";

struct ModelsAddress {
    std::string base;   // empty: the published places
    std::string error;  // the variable's value is refused (the value itself is not repeated)
};
// KELVO_MODELS_URL's value: https, or http to 127.0.0.1 / localhost; a trailing "/" is dropped.
ModelsAddress models_address(const char* value);

// ggml-base.bin and ggml-silero-v5.1.2.bin, from where whisper.cpp's download scripts fetch
// them, or from `base` + "/" + name when a base is given.
std::vector<ModelSource> published_models(const std::string& base = {});

// Why `head` (the file's first bytes) is not a Silero voice-activity model of version 5.1.2 as
// whisper.cpp reads it; empty when it is.
std::string voice_detector_header_problem(std::string_view head);

// Why the complete file at `path` is not the model `source` describes; empty when it is.
std::string model_file_problem(const ModelSource& source, const std::string& path);

struct ModelDownloadParams {
    long connect_timeout_ms = 15'000;
    std::chrono::milliseconds stall_timeout{60'000};
};

using ModelProgress = std::function<void(uint64_t held_bytes, std::optional<uint64_t> total_bytes)>;

struct ModelDownloadResult {
    std::string error;          // empty on success
    bool offline = false;       // the server could not be reached at all
    std::string installed;      // the model's path once in place
    std::string sha256;         // of the installed file, for the record
    bool ok() const { return error.empty(); }
};

// Fetches `source` into dir/<name>.part, resuming from what a .part already holds, checks the
// whole file and renames it to dir/<name> (synced first, then the folder). A file that fails
// its check is removed with its .part; an interrupted download keeps its .part for next time.
ModelDownloadResult download_model(const ModelSource& source, const std::string& dir, const ModelProgress& progress,
                                   const ModelDownloadParams& params = {});

}  // namespace kelvo::dictation
