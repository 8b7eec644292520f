// Setup, window theme, exits, options and the data directory.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/data_dir.h"
#include "app/exit_guard.h"
#include "app/options.h"
#include "app/setup.h"
#include "app/threads.h"
#include "platform/macos/paths.h"
#include "platform/sim/sim_desktop.h"
#include "test_support.h"

namespace kelvo {
namespace {

using Lifecycle = test::SimApp;

// The theme is set before setup::run so the first colour comes from a dark system. The handler is
// installed only afterwards, so the light change reaches the window through
// setup::on_theme_changed. drain_main_queue runs before the check so that any work the handler
// queued for the main thread has been done.
TEST_F(Lifecycle, MainBackgroundFollowsTheThemeFromSetupOn) {
    shell.change_theme(platform::Theme::dark);  // the system is dark before we start
    setup::run();
    EXPECT_EQ(shell.window("main")->background, "#121211");
    shell.set_theme_handler(setup::on_theme_changed);
    shell.change_theme(platform::Theme::light);
    shell.drain_main_queue();
    EXPECT_EQ(shell.window("main")->background, "#FDFBE9");
    EXPECT_EQ(shell.window("pill")->background, "");  // the Voice Bar stays transparent
    // release_all wakes whatever is asleep on this fixture's clock before the setup's threads are
    // stopped, so none is left waiting on a clock that is about to be destroyed.
    clock.release_all();
    threads::stop_all_for_tests();  // the setup's long-running threads sleep on this test's clock
}

// A shell whose theme cannot be read: the first setup step fails.
struct ThemeFailingShell : platform::HeadlessShell {
    using HeadlessShell::HeadlessShell;
    // Every call throws, which makes setup's main-window colour step fail. All other behaviour is
    // the headless shell's, so the later steps still have a working shell.
    platform::Theme window_theme(const std::string&) override { throw std::runtime_error("no theme service"); }
};

// Builds its own shell, clock, process runner and desktop, because setup reads them through the
// global handle and this test needs the failing shell there.
TEST(Setup, AStepThatFailsIsLoggedAndTheLaterStepsStillRun) {
    ThemeFailingShell shell{config::window_states()};
    platform::SimClock clock;
    platform::SimProcessRunner processes;
    platform::SimDesktop desktop(clock);
    app::Handle handle{&shell, &processes, &clock};
    handle.desktop = desktop.desktop();
    app::set_handle(handle);
    ::testing::internal::CaptureStdout();
    // The thrown error must not escape: the log line must carry the step name followed by the
    // exception's message.
    EXPECT_NO_THROW(setup::run());
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[core] setup: main window colour failed: no theme service\n"), std::string::npos) << out;
    // The permission report comes several steps later.
    EXPECT_NE(out.find("Kelvo Flow: accessibility allowed = "), std::string::npos) << out;
    clock.release_all();
    threads::stop_all_for_tests();
    // The handle points at locals of this test, so it is emptied before they go out of scope.
    app::set_handle({});
}

// Checks the windows as the configured states create them, before any setup: main is shown and the
// Voice Bar is hidden.
TEST_F(Lifecycle, WindowsStartAsConfigured) {
    auto main = shell.window("main");
    auto pill = shell.window("pill");
    ASSERT_TRUE(main && pill);
    EXPECT_EQ(main->title, "Kelvo Flow");
    EXPECT_TRUE(main->visible);
    EXPECT_EQ(main->width, 1140);
    EXPECT_EQ(pill->title, "Kelvo Flow Voice Bar");
    EXPECT_FALSE(pill->visible);
    EXPECT_EQ(pill->height, 270);
}

// The yield loop waits until the guard is asleep on the sim clock; an advance made before that
// could be missed. At 1999 ms the end callback must not have run, which a 50 ms real wait shows.
// One more millisecond, 2000 ms in all, runs it.
TEST_F(Lifecycle, MenuQuitEndsTheProcessWhenTheNormalExitHangs) {
    std::promise<void> ended;
    ::testing::internal::CaptureStdout();
    exit_guard::quit_from_menu(clock, [&] { ended.set_value(); });
    auto done = ended.get_future();
    while (clock.sleepers() == 0) std::this_thread::yield();
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    clock.advance(std::chrono::milliseconds(1));
    done.wait();
    // Threads of earlier tests (the setup's pre-warm) may log meanwhile: only our line is looked at.
    const auto out = ::testing::internal::GetCapturedStdout();
    const std::string line = "[rescue] the normal exit didn't finish: ending the process\n";
    const auto at = out.find(line);
    EXPECT_NE(at, std::string::npos) << out;
    // Searching again from at + 1 checks that the rescue line is logged only once.
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "logged twice: " << out;
    // The loop was asked to exit normally first.
    EXPECT_EQ(shell.run_event_loop({}), 0);
}

// Refusing the request stands for a shell that will not start a normal exit.
struct RefusingShell : platform::HeadlessShell {
    using HeadlessShell::HeadlessShell;
    bool request_exit(int) override { return false; }
};

// When the shell refuses, the end callback runs before quit_from_menu returns, with no wait on the
// clock. The handle carries no process runner here.
TEST(Exit, MenuQuitEndsAtOnceWhenTheShellRefuses) {
    RefusingShell shell{config::window_states()};
    platform::SimClock clock;
    app::set_handle({&shell, nullptr, &clock});
    bool ended = false;
    exit_guard::quit_from_menu(clock, [&] { ended = true; });
    EXPECT_TRUE(ended);
    app::set_handle({});
}

// Port is -1 when none is given, and log falls back to the default path. "65536" is one past the
// range and "12ab" is not a number, so both give the range error. A bare --port gives the shorter
// message. --sim and transcribe are refused in either order.
TEST(Options, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool sim, serve;
        int port;
        std::string log;
        std::string error;
    };
    const Case cases[] = {
        {{}, false, false, -1, "/tmp/kelvo_flow.log", ""},
        {{"--sim", "--serve", "--port", "0", "--log", "/x/y.log"}, true, true, 0, "/x/y.log", ""},
        {{"--port", "65536"}, false, false, -1, "/tmp/kelvo_flow.log", "--port needs a port number from 0 to 65535"},
        {{"--port", "12ab"}, false, false, -1, "/tmp/kelvo_flow.log", "--port needs a port number from 0 to 65535"},
        {{"--port"}, false, false, -1, "/tmp/kelvo_flow.log", "--port needs a port number"},
        {{"--log", ""}, false, false, -1, "/tmp/kelvo_flow.log", "--log needs a file path"},
        {{"--bogus"}, false, false, -1, "/tmp/kelvo_flow.log", "unknown option --bogus"},
        {{"transcribe"}, false, false, -1, "/tmp/kelvo_flow.log", "transcribe needs a WAV file"},
        {{"transcribe", "--prompt", "x"}, false, false, -1, "/tmp/kelvo_flow.log", "transcribe needs a WAV file"},
        {{"transcribe", "a.wav", "--prompt"}, false, false, -1, "/tmp/kelvo_flow.log", "--prompt needs a text"},
        {{"transcribe", "a.wav", "--sim"}, false, false, -1, "/tmp/kelvo_flow.log", "unknown option --sim"},
        {{"--sim", "transcribe", "a.wav"}, false, false, -1, "/tmp/kelvo_flow.log", "unknown option transcribe"},
    };
    // When an error is expected, only the error text is compared; the option fields are not
    // checked.
    for (const auto& c : cases) {
        auto p = parse_options(c.args);
        EXPECT_EQ(p.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(p.options.sim, c.sim);
        EXPECT_EQ(p.options.serve, c.serve);
        EXPECT_EQ(p.options.port, c.port);
        EXPECT_EQ(p.options.log_path, c.log);
        EXPECT_FALSE(p.options.transcribe_file);
    }
    // The path keeps its spaces and an empty --prompt is kept as "". A repeated --prompt keeps the
    // last one, so "one" then "two words" gives "two words". Without --prompt the prompt is
    // nullopt.
    struct TranscribeCase {
        std::vector<std::string> args;
        std::string file;
        std::optional<std::string> prompt;
    };
    const TranscribeCase transcribe_cases[] = {
        {{"transcribe", "a.wav"}, "a.wav", std::nullopt},
        {{"transcribe", "a b.wav", "--prompt", ""}, "a b.wav", ""},
        {{"transcribe", "a.wav", "--prompt", "one", "--prompt", "two words"}, "a.wav", "two words"},
    };
    for (const auto& c : transcribe_cases) {
        auto p = parse_options(c.args);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.options.transcribe_file, c.file);
        EXPECT_EQ(p.options.transcribe_prompt, c.prompt);
    }
    // A bare "models" means list, and download accepts --force. Other sub-commands or options are
    // refused, and models must come first.
    struct ModelsCase {
        std::vector<std::string> args;
        std::optional<std::string> action;
        bool force;
        std::string error;
    };
    const ModelsCase models_cases[] = {
        {{"models"}, "list", false, ""},
        {{"models", "download"}, "download", false, ""},
        {{"models", "download", "--force"}, "download", true, ""},
        {{"models", "fetch"}, std::nullopt, false, "unknown models command fetch"},
        {{"models", "download", "--sim"}, std::nullopt, false, "unknown option --sim"},
        {{"--sim", "models"}, std::nullopt, false, "unknown option models"},
    };
    for (const auto& c : models_cases) {
        auto p = parse_options(c.args);
        EXPECT_EQ(p.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(p.options.models, c.action);
        EXPECT_EQ(p.options.models_force, c.force);
    }
}

// linux_path uses its first argument only when it is a non-empty absolute path. Null, empty or
// relative values fall back to home/.local/share, and an empty home with no data path gives "".
TEST(DataDir, Paths) {
    EXPECT_EQ(data_dir::linux_path("/data", "/home/u"), "/data/com.tessaro.kelvoflow");
    EXPECT_EQ(data_dir::linux_path(nullptr, "/home/u"), "/home/u/.local/share/com.tessaro.kelvoflow");
    EXPECT_EQ(data_dir::linux_path("", "/home/u"), "/home/u/.local/share/com.tessaro.kelvoflow");
    EXPECT_EQ(data_dir::linux_path("relative", "/home/u"), "/home/u/.local/share/com.tessaro.kelvoflow");
    EXPECT_EQ(data_dir::linux_path(nullptr, ""), "");
    EXPECT_EQ(macos::app_data_dir("/Users/u", config::bundle_id), "/Users/u/Library/Application Support/com.tessaro.kelvoflow");
}

}  // namespace
}  // namespace kelvo
