#pragma once
// Shared fixtures: a headless shell and a sim clock installed as the application handle.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/bridge/dispatcher.h"
#include "app/config.h"
#include "app/handle.h"
#include "platform/headless_shell.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_process_runner.h"

namespace kelvo::test {

struct SimApp : ::testing::Test {
    platform::HeadlessShell shell{config::window_states()};
    platform::SimClock clock;
    platform::SimProcessRunner processes;

    void SetUp() override { app::set_handle({&shell, &processes, &clock}); }
    void TearDown() override {
        clock.release_all();
        app::set_handle({});
    }
};

// Put one facility into the installed handle, keeping the others (null takes it out).
void use_audio_input(platform::AudioInput* input);
void use_speech(platform::SpeechFacility* speech);

// Calls a command and waits for its answer, wherever it runs.
bridge::Answer call(const std::string& name, const nlohmann::ordered_json& args, const std::string& window = "main");

// A fresh empty directory under the system's temporary folder, removed when the test process ends.
std::filesystem::path temp_dir(const std::string& name);

}  // namespace kelvo::test
