// The Linux desktop facilities are loaded at their first use: nothing loads before, the load
// happens once whatever the number of threads, what waited for it runs after it, and a load
// that fails is one log line and answers of a desktop without the facilities.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/lazy_desktop.h"
#include "platform/linux/module_loader.h"
#include "platform/sim/sim_audio_input.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_process_runner.h"

namespace kelvo::platform {
namespace {

// What the module would make, made of the sim's facilities.
struct SimFacilities final : DesktopFacilities {
    SimClock clock;
    SimDesktop sim{clock};
    SimAudioInput microphone;
    Desktop desktop() override { return sim.desktop(); }
    AudioInput& audio_input() override { return microphone; }
};

struct LazyDesktopTest : ::testing::Test {
    SimProcessRunner runner;
    std::atomic<int> loads{0};
    SimFacilities* made = nullptr;  // owned by the lazy desktop once loaded
    std::string load_error;         // set: the load fails with it
    std::mutex log_mutex;
    std::vector<std::string> log_lines;

    std::unique_ptr<LazyDesktop> make() {
        DesktopModuleParams params;
        params.runner = &runner;
        params.executable = "/opt/kelvo/bin/kelvo-flow";
        params.home = "/home/nobody";
        params.autostart_entry_path = "/nonexistent/kelvo-flow.desktop";
        return std::make_unique<LazyDesktop>(
            params,
            [this](const std::string& line) {
                std::lock_guard lock(log_mutex);
                log_lines.push_back(line);
            },
            [this](std::string& error) -> DesktopFacilities* {
                ++loads;
                if (!load_error.empty()) {
                    error = load_error;
                    return nullptr;
                }
                made = new SimFacilities;
                made->sim.set_front(FrontApp{"Text Editor", "org.editor", 42, 7});
                return made;
            });
    }
};

TEST_F(LazyDesktopTest, NothingLoadsUntilAFacilityIsUsedAndThenOnceForEveryThread) {
    auto lazy = make();
    Desktop d = lazy->desktop();
    ASSERT_TRUE(d.when_loaded);
    // Settings pages and the login item need no desktop library.
    d.settings->free_fn_key();
    EXPECT_FALSE(d.settings->dictation_on_fn());
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(lazy->loaded());

    std::vector<std::thread> users;
    std::atomic<int> found{0};
    for (int i = 0; i < 8; ++i)
        users.emplace_back([&] {
            if (d.apps->front_app().app) ++found;
        });
    for (auto& t : users) t.join();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(found, 8);
    EXPECT_TRUE(lazy->loaded());
    EXPECT_TRUE(log_lines.empty());

    // Every facility reaches the loaded one.
    EXPECT_TRUE(d.clipboard->copy("hello").succeeded);
    EXPECT_EQ(made->sim.clipboard(), "hello");
    d.sounds->play(DictationSound::start, 0.5);
    EXPECT_EQ(made->sim.sounds().size(), 1u);
    made->microphone.set_device(AudioFormat{SampleFormat::s16, "s16le", 2, 44100});
    std::string error;
    auto format = lazy->audio_input().default_input_format(error);
    ASSERT_TRUE(format) << error;
    EXPECT_EQ(format->sample_rate, 44100);
    EXPECT_EQ(loads, 1);
}

TEST_F(LazyDesktopTest, WhatWaitsForTheLoadRunsOnceAfterItAndAtOnceLater) {
    auto lazy = make();
    Desktop d = lazy->desktop();
    std::vector<std::string> ran;
    d.when_loaded([&] {
        // Runs after the load: the facilities answer, nothing loads twice.
        ran.push_back(d.permissions->accessibility_trusted(false) ? "report, loaded" : "report");
    });
    EXPECT_TRUE(ran.empty());

    d.keys->post_paste_key(true, std::nullopt);
    EXPECT_EQ(ran, std::vector<std::string>{"report, loaded"});
    d.keys->post_paste_key(false, std::nullopt);
    EXPECT_EQ(ran.size(), 1u);

    d.when_loaded([&] { ran.push_back("after"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"report, loaded", "after"}));
    EXPECT_EQ(loads, 1);
}

TEST_F(LazyDesktopTest, AFailedLoadIsOneLogLineAndEveryCallAnswersWithoutTheFacilities) {
    load_error = "kelvo-flow-desktop.so: not found next to the program";
    auto lazy = make();
    Desktop d = lazy->desktop();
    bool waited = false;
    d.when_loaded([&] { waited = true; });

    const auto front = d.apps->front_app();
    EXPECT_FALSE(front.app);
    EXPECT_FALSE(front.error.empty());
    EXPECT_TRUE(waited);  // what waited for the load still runs: it may report the failure

    const auto copy = d.clipboard->copy("text");
    EXPECT_FALSE(copy.succeeded);
    EXPECT_FALSE(copy.error.empty());
    EXPECT_FALSE(d.keys->post_paste_key(true, std::nullopt));
    EXPECT_FALSE(d.apps->activate_by_bundle_id("org.editor", 0));
    EXPECT_EQ(d.accessibility->application(42), nullptr);
    EXPECT_FALSE(d.permissions->accessibility_trusted(false));
    EXPECT_FALSE(d.permissions->listen_event_allowed());
    EXPECT_FALSE(d.permissions->microphone_authorisation());
    EXPECT_EQ(d.permissions->speech_authorisation(), authorisation::denied);
    EXPECT_TRUE(d.share->share("main", "text", {}));  // an error text
    std::string error;
    EXPECT_FALSE(lazy->audio_input().default_input_format(error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(lazy->audio_input().build_stream({}, {}, {}, error));

    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(lazy->loaded());
    EXPECT_EQ(log_lines, std::vector<std::string>{
                             "[desktop] cannot load the desktop facilities (kelvo-flow-desktop.so: not found next to "
                             "the program)"});
}

TEST(Modules, AreLookedForOnlyNextToTheProgram) {
    struct Case {
        const char* executable;
        std::vector<std::string> candidates;
    };
    const Case cases[] = {
        {"/opt/kelvo/bin/kelvo-flow",
         {"/opt/kelvo/bin/m.so", "/opt/kelvo/bin/../lib/kelvo-flow/m.so"}},
        {"/kelvo-flow", {"/m.so", "/../lib/kelvo-flow/m.so"}},
        {"", {}},                        // the program's path is unknown: nowhere
        {"build/kelvo-flow", {}},        // never relative to the current directory
        {"kelvo-flow", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(module_candidates(c.executable, "m.so"), c.candidates) << c.executable;
}

}  // namespace
}  // namespace kelvo::platform
