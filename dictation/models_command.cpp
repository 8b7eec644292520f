/*
 * Implements the two models subcommands. models_listing and download_models take their places,
 * sources and output sinks as arguments, while run_models_list and run_models_download fill these
 * from the running process and return its exit code. The speech model in use is the first labelled
 * directory holding it as a regular file. Downloads always go to the data folder's models/, one
 * source at a time, and stop at the first failure.
 */
#include "dictation/models_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "app/data_dir.h"
#include "dictation/download_progress.h"

namespace kelvo::dictation {
namespace {

namespace fs = std::filesystem;

constexpr const char* models_get_command = "kelvo-flow models download";

// The error-code overload never throws: an unreadable path, or a directory named like the model,
// counts as missing.
bool models_file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Unlike find_model_directory, this keeps the origin label and skips a non-regular file of that
// name.
std::optional<ModelDirectory> models_in_use(const ModelPlaces& places) {
    for (auto& dir : labelled_model_directories(places))
        if (models_file_exists(fs::path(dir.path) / speech_model_name)) return dir;
    return std::nullopt;
}

// Each write is flushed at once, so progress on stderr and results on stdout appear in the order
// they were made. terminal follows stderr, because that is where progress goes.
ModelsOutput models_process_output() {
    ModelsOutput o;
    o.out = [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
    o.err = [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
    o.terminal = ::isatty(STDERR_FILENO) == 1;
    return o;
}

}  // namespace

std::string models_listing(const ModelPlaces& places) {
    const auto dirs = labelled_model_directories(places);
    const auto in_use = models_in_use(places);
    std::string text;
    bool missing = false;
    if (in_use) {
        text += std::string(speech_model_name) + " (speech model): " + (fs::path(in_use->path) / speech_model_name).string() +
                ", from " + in_use->origin + "\n";
    } else {
        text += std::string(speech_model_name) + " (speech model): missing\n";
        missing = true;
    }
    // The engine looks for the detector only beside the speech model; without one, where a download puts it.
    const std::string beside = in_use ? in_use->path : download_directory(places);
    const fs::path detector = fs::path(beside) / voice_detector_name;
    // With no speech model found and no data directory, beside is empty, and the detector is
    // reported missing without naming a folder.
    if (!beside.empty() && models_file_exists(detector)) {
        text += std::string(voice_detector_name) + " (voice-activity model): " + detector.string() + "\n";
    } else {
        text += std::string(voice_detector_name) + " (voice-activity model): missing" +
                (beside.empty() ? std::string() : " from " + beside) + " (without it silence isn't trimmed)\n";
        missing = true;
    }
    if (missing) text += std::string("Get the missing models with: ") + models_get_command + "\n";
    text += "Folders searched, in order:\n";
    for (const auto& d : dirs) text += "  " + d.path + " (" + d.origin + ")\n";
    return text;
}

int download_models(const ModelsDownloadSetup& setup, const ModelsOutput& output) {
    const std::string target_dir = download_directory(setup.places);
    if (target_dir.empty()) {
        output.err("kelvo-flow: there is no data folder to keep the models in (HOME is not set)\n");
        return 1;
    }
    // A speech model found outside the download folder, for example through KELVO_WHISPER_MODELS,
    // is what the engine uses, so nothing is downloaded. Both --force and a model already in the
    // download folder let the download go on.
    if (const auto in_use = models_in_use(setup.places); in_use && !setup.force && in_use->path != target_dir) {
        output.out("The speech model in use is " + (fs::path(in_use->path) / speech_model_name).string() + ", from " +
                   in_use->origin + "; nothing was downloaded.\n");
        // Only the detector beside the model in use matters here, since the engine looks for it
        // nowhere else.
        if (!models_file_exists(fs::path(in_use->path) / voice_detector_name))
            output.out(std::string("The voice-activity model is not beside it, so silence isn't trimmed; ") +
                       models_get_command + " --force puts both in " + target_dir + " (used when " + in_use->path +
                       " has no speech model).\n");
        return 0;
    }
    for (const auto& source : setup.sources) {
        const fs::path target = fs::path(target_dir) / source.name;
        // Without --force each source is checked on its own, so a missing detector is fetched even
        // when the speech model is already there.
        if (!setup.force && models_file_exists(target)) {
            output.out(source.name + " is already installed: " + target.string() + "\n");
            continue;
        }
        output.err("Downloading " + source.name + " (" + source.description + ") from " + source.url + "\n");
        DownloadProgressReport report(source.name, output.terminal, output.err);
        auto result = download_model(
            source, target_dir, [&report](uint64_t held, std::optional<uint64_t> total) { report.update(held, total); },
            setup.params);
        // finish is called whether or not the download succeeded, before any error is printed.
        report.finish();
        if (!result.ok()) {
            output.err("kelvo-flow: " + result.error + "\n");
            // The first failure ends the command with 1. Models installed earlier in the loop stay
            // in place.
            return 1;
        }
        output.out("Installed " + result.installed + " (SHA-256 " + result.sha256 + ")\n");
    }
    return 0;
}

int run_models_list() {
    const auto o = models_process_output();
    o.out(models_listing(current_model_places()));
    return 0;
}

int run_models_download(bool force) {
    const auto o = models_process_output();
    // A refused KELVO_MODELS_URL exits with 2 before the data folder is created, which sets it
    // apart from the 1 of a failed download.
    const auto address = models_address(std::getenv(models_url_variable));
    if (!address.error.empty()) {
        o.err("kelvo-flow: " + address.error + "\n");
        return 2;
    }
    data_dir::ensure();  // the data folder is private to the user
    ModelsDownloadSetup setup;
    setup.places = current_model_places();
    setup.sources = published_models(address.base);
    setup.force = force;
    return download_models(setup, o);
}

}  // namespace kelvo::dictation
