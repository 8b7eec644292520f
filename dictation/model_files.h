#pragma once
// Where the speech model is looked for, in order.
#include <optional>
#include <string>
#include <vector>

namespace kelvo::dictation {

inline constexpr const char* speech_model_name = "ggml-base.bin";
inline constexpr const char* voice_detector_name = "ggml-silero-v5.1.2.bin";

struct ModelPlaces {
    const char* models_env = nullptr;  // KELVO_WHISPER_MODELS
    std::string executable;            // the running program's path
    std::string data_dir;              // the application data directory
};

struct ModelDirectory {
    std::string path;
    const char* origin;  // how it was found: "KELVO_WHISPER_MODELS", "the installed data folder", "the data folder"
};

// The candidate directories with their origins, in search order.
std::vector<ModelDirectory> labelled_model_directories(const ModelPlaces& places);

// The data directory's models/, where downloads go; empty without a data directory.
std::string download_directory(const ModelPlaces& places);

// The candidate directories, skipping those that cannot be formed: the environment's directory;
// the installed data folder <prefix>/share/kelvo-flow/models, two levels above the program
// (<prefix>/bin/kelvo-flow); the data directory's models/.
std::vector<std::string> model_directories(const ModelPlaces& places);

// The first candidate directory holding ggml-base.bin.
std::optional<std::string> find_model_directory(const ModelPlaces& places);

// The places of this process.
ModelPlaces current_model_places();

}  // namespace kelvo::dictation
