/*
 * Builds the ordered list of folders searched for the speech model from a snapshot of the
 * process's places, and picks the first that holds ggml-base.bin. Only current_model_places reads
 * the environment and /proc/self/exe; the other functions compute from the ModelPlaces they are
 * given, so callers can pass made-up places.
 */
#include "dictation/model_files.h"

#include <cstdlib>
#include <filesystem>

#include "app/data_dir.h"

namespace kelvo::dictation {

namespace fs = std::filesystem;

// The environment's folder comes first, then the installed folder, then the data folder. An empty
// KELVO_WHISPER_MODELS counts as unset, and a relative program path gives no installed folder;
// /usr/bin/kelvo-flow gives /usr/share/kelvo-flow/models.
std::vector<ModelDirectory> labelled_model_directories(const ModelPlaces& places) {
    std::vector<ModelDirectory> dirs;
    if (places.models_env && *places.models_env) dirs.push_back({places.models_env, "KELVO_WHISPER_MODELS"});
    const fs::path exe(places.executable);
    if (exe.is_absolute() && exe.has_parent_path() && exe.parent_path().has_parent_path())
        dirs.push_back({(exe.parent_path().parent_path() / "share" / "kelvo-flow" / "models").string(),
                        "the installed data folder"});
    if (auto downloads = download_directory(places); !downloads.empty()) dirs.push_back({downloads, "the data folder"});
    return dirs;
}

std::string download_directory(const ModelPlaces& places) {
    return places.data_dir.empty() ? std::string() : (fs::path(places.data_dir) / "models").string();
}

std::vector<std::string> model_directories(const ModelPlaces& places) {
    std::vector<std::string> dirs;
    for (auto& d : labelled_model_directories(places)) dirs.push_back(std::move(d.path));
    return dirs;
}

std::optional<std::string> find_model_directory(const ModelPlaces& places) {
    for (const auto& dir : model_directories(places)) {
        std::error_code ec;
        // An error from exists, such as a folder that cannot be read, counts as absent, and the
        // search moves on to the next candidate.
        if (fs::exists(fs::path(dir) / speech_model_name, ec)) return dir;
    }
    return std::nullopt;
}

ModelPlaces current_model_places() {
    ModelPlaces p;
    p.models_env = std::getenv("KELVO_WHISPER_MODELS");
    std::error_code ec;
    // On failure executable stays empty, which drops the installed folder from the list.
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) p.executable = exe.string();
    p.data_dir = data_dir::linux_path(std::getenv("XDG_DATA_HOME"), data_dir::home());
    return p;
}

}  // namespace kelvo::dictation
