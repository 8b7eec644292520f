#pragma once
// `kelvo-flow models` (which models the engine finds, and where) and
// `kelvo-flow models download [--force]` (fetch the missing ones into the data folder's models/).
#include <functional>
#include <string>
#include <vector>

#include "dictation/model_download.h"
#include "dictation/model_files.h"

namespace kelvo::dictation {

struct ModelsOutput {
    std::function<void(const std::string&)> out;  // what the command reports
    std::function<void(const std::string&)> err;  // progress and errors
    bool terminal = false;                        // `err` is a terminal: a progress bar instead of lines
};

// Each model the engine looks for, where it was found in the search order or that it is
// missing (with the command that gets it), then the folders searched.
std::string models_listing(const ModelPlaces& places);

struct ModelsDownloadSetup {
    ModelPlaces places;
    std::vector<ModelSource> sources;
    bool force = false;  // download even what is installed
    ModelDownloadParams params;
};

// Downloads the missing models into the data folder's models/; the exit code.
int download_models(const ModelsDownloadSetup& setup, const ModelsOutput& output);

// The commands for this process: its places, KELVO_MODELS_URL, standard output and error.
int run_models_list();
int run_models_download(bool force);

}  // namespace kelvo::dictation
