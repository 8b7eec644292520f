#include "dictation/model_files.h"

#include <cstdlib>
#include <filesystem>

#include "app/data_dir.h"

namespace kelvo::dictation {

namespace fs = std::filesystem;

std::vector<std::string> model_directories(const ModelPlaces& places) {
    std::vector<std::string> dirs;
    if (places.models_env && *places.models_env) dirs.emplace_back(places.models_env);
    const fs::path exe(places.executable);
    if (exe.is_absolute() && exe.has_parent_path() && exe.parent_path().has_parent_path())
        dirs.push_back((exe.parent_path().parent_path() / "share" / "kelvo-flow" / "models").string());
    if (!places.data_dir.empty()) dirs.push_back((fs::path(places.data_dir) / "models").string());
    return dirs;
}

std::optional<std::string> find_model_directory(const ModelPlaces& places) {
    for (const auto& dir : model_directories(places)) {
        std::error_code ec;
        if (fs::exists(fs::path(dir) / speech_model_name, ec)) return dir;
    }
    return std::nullopt;
}

ModelPlaces current_model_places() {
    ModelPlaces p;
    p.models_env = std::getenv("KELVO_WHISPER_MODELS");
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) p.executable = exe.string();
    p.data_dir = data_dir::linux_path(std::getenv("XDG_DATA_HOME"), data_dir::home());
    return p;
}

}  // namespace kelvo::dictation
