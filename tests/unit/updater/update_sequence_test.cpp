// The update check over the sim updater: phases, events, log lines, progress steps, the
// schedule on the sim clock, a check during a download, and the restart.
#include <thread>

#include <gtest/gtest.h>

#include "../test_support.h"
#include "app/bridge/handlers.h"
#include "app/command_modules.h"
#include "app/exit_guard.h"
#include "platform/sim/sim_updater.h"
#include "platform/sim/sim_updater_control.h"
#include "updater/restart.h"
#include "updater/update_check.h"
#include "updater/update_schedule.h"
#include "updater/update_settings.h"
#include "updater/update_state.h"

namespace kelvo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::SimUpdater;

// A fixed wall time, in whole seconds since the epoch, set on the sim clock so that checked_at can
// be compared exactly.
constexpr int64_t sim_wall_seconds = 1'767'603'600;

// Puts the sim updater into the app handle and records update-state events. These may come from a
// check thread or a schedule thread, hence the mutex around states.
struct UpdateSequence : test::SimApp {
    SimUpdater updater;
    std::mutex events_mutex;
    std::vector<json> states;  // every "update-state" payload, in order

    void SetUp() override {
        SimApp::SetUp();
        // The wall time is set before any check, so each checked_at equals sim_wall_seconds.
        clock.set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(sim_wall_seconds)));
        app::Handle h = app::handle();
        h.updater = &updater;
        app::set_handle(h);
        // Only update-state events are kept, and each payload is parsed here so tests compare json
        // values.
        shell.set_sink([this](const platform::DeliveredEvent& e) {
            if (e.name != "update-state") return;
            std::lock_guard lock(events_mutex);
            states.push_back(json::parse(e.payload_json));
        });
        // State is reset before the commands are installed, so update_check and update_state start
        // from no result.
        updater::reset_state_for_tests();
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
    }
    void TearDown() override {
        // Schedule threads are stopped first, with clock.release_all passed in, which wakes
        // whatever sleeps on the sim clock. Handlers and state are cleared after that.
        updater::stop_schedules_for_tests([this] { clock.release_all(); });
        bridge::clear_handlers_for_tests();
        updater::reset_state_for_tests();
        SimApp::TearDown();
    }
    // Returns a copy taken under the lock, so callers can iterate while other threads still
    // append.
    std::vector<json> seen() {
        std::lock_guard lock(events_mutex);
        return states;
    }
    // Only the check result is set; chunks, sizes and failures keep the Script's defaults.
    static SimUpdater::Script offering(const std::string& version) {
        SimUpdater::Script s;
        s.check = platform::UpdateOffer{version, "notes", "2026-12-01", "https://kelvoflow.app/a.tar.gz", "sig"};
        return s;
    }
    // run_check is synchronous, so everything it prints falls between the capture calls. Null
    // arguments give the build's settings, whose current version is 1.3.7.
    std::pair<updater::UpdateState, std::string> logged_check() {
        ::testing::internal::CaptureStdout();
        auto state = updater::run_check(updater, clock, updater::updater_settings(nullptr, nullptr));
        return {state, ::testing::internal::GetCapturedStdout()};
    }
    // Phases of the events, progress events left out.
    std::vector<std::string> phases() {
        // Consecutive equal phases collapse, so fifty downloading events count once.
        std::vector<std::string> out;
        for (const auto& s : seen())
            if (out.empty() || out.back() != s["phase"]) out.push_back(s["phase"]);
        return out;
    }
};

TEST_F(UpdateSequence, ANewerVersionIsDownloadedInstalledAndWaitsAsReady) {
    auto script = offering("1.4.0");
    // A hundred chunks of 10 bytes add up to exactly the announced 1000.
    script.chunks = std::vector<uint64_t>(100, 10);
    script.total_bytes = 1000;
    updater.script(script);
    auto [state, log] = logged_check();

    EXPECT_EQ(log,
              "[update] 1.3.7 \xE2\x86\x92 1.4.0: downloading\n"
              "[update] downloaded, installing\n"
              "[update] 1.4.0 installed; it starts with the next launch\n");
    // The record serialises in a fixed member order: phase, version, progress, error, checked_at.
    // Progress is null once the download is done.
    const std::string answer = updater::to_json(state).dump();
    EXPECT_EQ(answer, R"({"phase":"ready","version":"1.4.0","progress":null,"error":null,"checked_at":)" +
                          std::to_string(sim_wall_seconds) + "}");
    EXPECT_EQ(phases(), (std::vector<std::string>{"checking", "downloading", "ready"}));
    // The events keep the record's member order too.
    EXPECT_EQ(test::call("update_state", json::object()).value.dump(), answer);
    // One install follows the single download.
    EXPECT_EQ(updater.installs(), 1);
}

// A progress event goes out only when the share has grown by at least two points since the last
// one reported. For "small steps add up": 15 bytes is 1.5%, not enough; 30 bytes is 3%, reported;
// 45 bytes is 4.5%, only 1.5 above 3%, not reported; the last chunk reaches 100%. Bytes beyond the
// announced size are capped at 1. With no size, or a size of zero, only the opening 0 is sent.
TEST_F(UpdateSequence, ProgressIsReportedInStepsOfTwoPercentAndOnlyWithAKnownSize) {
    struct Case {
        const char* name;
        std::vector<uint64_t> chunks;
        std::optional<uint64_t> total;
        std::vector<double> expected;  // the progress events after the "downloading" one (progress 0)
    };
    std::vector<double> fifty;
    // fifty holds 0.02, 0.04, ..., 1.0.
    for (int i = 1; i <= 50; ++i) fifty.push_back(i / 50.0);
    std::vector<double> every_third;  // 1% pieces: reported at 2%, 4%, ...
    const Case cases[] = {
        {"1% pieces", std::vector<uint64_t>(100, 10), 1000, fifty},
        {"big pieces", {500, 250, 250}, 1000, {0.5, 0.75, 1.0}},
        {"small steps add up", {15, 15, 15, 955}, 1000, {0.03, 1.0}},
        {"more than announced stays at 1", {900, 400}, 1000, {0.9, 1.0}},
        {"size not announced", std::vector<uint64_t>(100, 10), std::nullopt, {}},
        {"announced as zero", {10, 10}, 0, {}},
    };
    for (const auto& c : cases) {
        // A ready update blocks later checks, so each case resets the state; otherwise nothing
        // would download after the first case.
        updater::reset_state_for_tests();
        {
            std::lock_guard lock(events_mutex);
            states.clear();
        }
        auto script = offering("1.4.0");
        script.chunks = c.chunks;
        script.total_bytes = c.total;
        updater.script(script);
        auto [state, log] = logged_check();
        EXPECT_EQ(state.phase, "ready") << c.name;
        std::vector<double> progress;
        bool after_start = false;
        for (const auto& s : seen()) {
            // The first downloading event announces the start with progress 0 and is checked apart
            // from the list.
            if (s["phase"] != "downloading") continue;
            if (!after_start) {
                EXPECT_EQ(s["progress"], 0.0) << c.name;
                after_start = true;
                continue;
            }
            progress.push_back(s["progress"].get<double>());
        }
        ASSERT_EQ(progress.size(), c.expected.size()) << c.name;
        // EXPECT_NEAR is used because the shares come from floating division.
        for (size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], c.expected[i], 1e-9) << c.name << " #" << i;
    }
}

// The network flag of an UpdateFailure yields no_internet only when the check itself fails. A
// download that times out with the same flag still ends as failed. Each case ends with a log line
// of the form "check failed (error): message".
TEST_F(UpdateSequence, FailuresEndInFailedWithTheirErrorAndALogLine) {
    struct Case {
        const char* name;
        SimUpdater::Script script;
        const char* error;
        const char* log_end;
    };
    auto network = offering("1.4.0");
    network.check = platform::UpdateFailure{true, "Couldn't connect to server"};
    auto manifest = offering("1.4.0");
    manifest.check = platform::UpdateFailure{false, "the manifest is not JSON"};
    auto download = offering("1.4.0");
    download.download_failure = platform::UpdateFailure{true, "Operation timed out"};
    auto install = offering("1.4.0");
    install.install_failure = platform::UpdateFailure{false, "the archive's signature does not match"};
    const Case cases[] = {
        {"feed unreachable", network, "no_internet", "[update] check failed (no_internet): Couldn't connect to server\n"},
        {"unusable manifest", manifest, "failed", "[update] check failed (failed): the manifest is not JSON\n"},
        {"download broke", download, "failed", "[update] check failed (failed): Operation timed out\n"},
        {"bad signature", install, "failed", "[update] check failed (failed): the archive's signature does not match\n"},
    };
    for (const auto& c : cases) {
        updater::reset_state_for_tests();
        updater.script(c.script);
        auto [state, log] = logged_check();
        EXPECT_EQ(state.phase, "failed") << c.name;
        EXPECT_EQ(state.error, c.error) << c.name;
        EXPECT_FALSE(state.progress) << c.name;
        EXPECT_EQ(state.checked_at, sim_wall_seconds) << c.name;
        // The size check comes first because log.size() minus a longer suffix would wrap around
        // and substr would throw.
        ASSERT_GE(log.size(), std::string(c.log_end).size()) << c.name;
        EXPECT_EQ(log.substr(log.size() - std::string(c.log_end).size()), c.log_end) << c.name;
        EXPECT_EQ(seen().back()["phase"], "failed") << c.name;
        // A failed check is tried again: the next one starts.
        updater.script(SimUpdater::Script{});
        // Unlike ready, failed does not block: the next check runs, and its up_to_date carries no
        // error from the failure before.
        EXPECT_EQ(logged_check().first.phase, "up_to_date") << c.name;
        EXPECT_FALSE(updater::current_state().error) << c.name;
    }
}

TEST_F(UpdateSequence, UpToDateForgetsTheVersionAndKeepsNoError) {
    updater.script(SimUpdater::Script{});
    auto [state, log] = logged_check();
    // Up to date logs one line naming the current version.
    EXPECT_EQ(log, "[update] up to date (1.3.7)\n");
    EXPECT_EQ(updater::to_json(state).dump(),
              R"({"phase":"up_to_date","version":null,"progress":null,"error":null,"checked_at":)" +
                  std::to_string(sim_wall_seconds) + "}");
    EXPECT_EQ(phases(), (std::vector<std::string>{"checking", "up_to_date"}));
}

TEST_F(UpdateSequence, ACheckDuringADownloadAnswersAtOnceWithTheProgress) {
    auto script = offering("1.4.0");
    script.chunks = {100, 900};
    script.total_bytes = 1000;
    script.hold_download = true;
    updater.script(script);
    std::thread first([&] { updater::run_check(updater, clock, updater::updater_settings(nullptr, nullptr)); });
    // Blocks until the sim reaches the hold, so the command below meets a download in progress.
    updater.wait_until_held();

    // The command answers with the running check's state and does not start another, so the sim
    // counts one check.
    auto during = test::call("update_check", json::object());
    ASSERT_TRUE(during.ok) << during.error;
    EXPECT_EQ(during.value["phase"], "downloading");
    EXPECT_EQ(during.value["version"], "1.4.0");
    EXPECT_DOUBLE_EQ(during.value["progress"].get<double>(), 0.1);
    EXPECT_EQ(updater.checks(), 1);

    // The hold ends and the held check finishes on its thread. Joining before the reads keeps them
    // from racing with it.
    updater.release_download();
    first.join();
    EXPECT_EQ(updater::current_state().phase, "ready");
    EXPECT_EQ(updater.checks(), 1);
}

// After ready, update_check answers with the waiting version even with 1.5.0 now on offer. It
// neither calls the updater nor emits an event.
TEST_F(UpdateSequence, ReadyStaysUntilTheRestart) {
    updater.script(offering("1.4.0"));
    ASSERT_EQ(logged_check().first.phase, "ready");
    const size_t events = seen().size();
    updater.script(offering("1.5.0"));
    auto again = test::call("update_check", json::object());
    EXPECT_EQ(again.value["phase"], "ready");
    EXPECT_EQ(again.value["version"], "1.4.0");
    EXPECT_EQ(updater.checks(), 1);
    EXPECT_EQ(seen().size(), events);  // nothing emitted either
}

TEST_F(UpdateSequence, ScheduleChecksAfterTwentySecondsThenEverySixHours) {
    updater.script(SimUpdater::Script{});
    std::atomic<int> runs{0};
    // The callback counts its runs, so the test can tell when the schedule thread has finished a
    // check.
    updater::start_schedule(clock, [&] {
        updater::run_check(updater, clock, updater::updater_settings(nullptr, nullptr));
        ++runs;
    });
    auto settle = [&](int n) {
        // The thread is back in its wait once it has run `n` checks.
        while (runs.load() != n || clock.sleepers() != 1) std::this_thread::yield();
    };
    settle(0);
    // One millisecond short of twenty seconds, so no check runs yet.
    clock.advance(std::chrono::milliseconds(19'999));
    EXPECT_EQ(updater.checks(), 0);
    clock.advance(std::chrono::milliseconds(1));
    settle(1);
    EXPECT_EQ(updater.checks(), 1);
    // The next period counts from the first check, so six hours less a millisecond still holds it
    // back.
    clock.advance(std::chrono::hours(6) - std::chrono::milliseconds(1));
    EXPECT_EQ(updater.checks(), 1);
    clock.advance(std::chrono::milliseconds(1));
    settle(2);
    EXPECT_EQ(updater.checks(), 2);
    EXPECT_EQ(updater::current_state().phase, "up_to_date");

    // Once an update waits for the restart, further scheduled checks do nothing.
    updater.script(offering("1.4.0"));
    clock.advance(std::chrono::hours(6));
    settle(3);
    EXPECT_EQ(updater::current_state().phase, "ready");
    // The schedule keeps waking and runs climb to 5, but run_check no longer calls the updater, so
    // checks stays at 3.
    for (int n = 4; n <= 5; ++n) {
        clock.advance(std::chrono::hours(6));
        settle(n);
    }
    EXPECT_EQ(updater.checks(), 3);
    EXPECT_EQ(updater::current_state().phase, "ready");
}

// An override is taken only when it looks like a URL; otherwise the build's feed stays and nothing
// is logged. The log line names the variable but never the address.
TEST_F(UpdateSequence, TheFeedOverrideMustBeAUrlAndIsNotLogged) {
    struct Case {
        const char* env;
        const char* feed;  // null: the build's feed
        bool logged;
    };
    // Null arguments read no override and no key.
    const std::string build_feed = updater::updater_settings(nullptr, nullptr).feed_url;
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"", nullptr, false},
        {"not a url", nullptr, false},
        {"127.0.0.1:4000/latest.json", nullptr, false},
        {"http://127.0.0.1:4000/latest.json", "http://127.0.0.1:4000/latest.json", true},
        // Taken as the feed; the updater then refuses it, and the check fails.
        {"ftp://kelvoflow.app/latest.json", "ftp://kelvoflow.app/latest.json", true},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        auto s = updater::updater_settings(c.env, nullptr);
        const std::string log = ::testing::internal::GetCapturedStdout();
        // Rows with no feed expect the build's own.
        EXPECT_EQ(s.feed_url, c.feed ? std::string(c.feed) : build_feed) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(log, c.logged ? "[update] using the feed KELVO_UPDATE_FEED points to\n" : "") << (c.env ? c.env : "(unset)");
        EXPECT_EQ(s.target, "linux-x86_64");
        EXPECT_EQ(s.current_version, "1.3.7");
        EXPECT_EQ(s.request_timeout, std::chrono::seconds(60));
    }
    // Only the end of the build's feed is fixed here.
    EXPECT_EQ(build_feed.substr(build_feed.size() - std::string("/kelvoflow/linux/latest.json").size()),
              "/kelvoflow/linux/latest.json");
    // The key argument is passed through as given.
    EXPECT_EQ(updater::updater_settings(nullptr, "a2V5").public_key, "a2V5");
}

// restart logs and sets the relaunch to run after exit. It then starts a fallback that waits on
// the sim clock and calls the given end function. Here the end function runs the after-exit work
// again and counts, so the test sees that the program starts once whichever path comes first.
TEST_F(UpdateSequence, RestartEndsTheProcessLikeTheQuitAndStartsTheProgramOnce) {
    std::atomic<int> ended{0};
    ::testing::internal::CaptureStdout();
    updater::restart(clock, [&] {
        exit_guard::run_after_exit();
        ++ended;
    });
    // The event loop ends and the program runs what comes after it.
    exit_guard::run_after_exit();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[update] restarting into the new version\n");
    // The after-exit work, run as the loop's end would, started the new program once.
    EXPECT_EQ(updater.relaunches(), 1);
    // Had the loop not ended, the guard would have: the program is still started only once.
    while (clock.sleepers() != 1) std::this_thread::yield();
    ::testing::internal::CaptureStdout();
    // Two seconds later the fallback calls the end function, which runs the after-exit work a
    // second time; its output is captured and dropped.
    clock.advance(std::chrono::seconds(2));
    while (ended.load() != 1) std::this_thread::yield();
    ::testing::internal::GetCapturedStdout();
    // Still one, though the after-exit work ran twice.
    EXPECT_EQ(updater.relaunches(), 1);
}

// script_sim_updater reads offer, chunks, total_bytes (null for an unknown size), check_failure
// with network and message, and install_failure. Any bad field rejects the whole request with an
// error starting "bad_request:". An empty object reports the counters.
TEST_F(UpdateSequence, TheSimOpScriptsTheUpdaterAndRefusesBadRequestsWhole) {
    auto op = [&](const char* text) { return platform::script_sim_updater(&updater, json::parse(text)); };
    EXPECT_TRUE(op(R"({"offer": "2.0.0", "chunks": [250, 250, 500], "total_bytes": null})").ok);
    auto [state, log] = logged_check();
    EXPECT_EQ(state.phase, "ready");
    EXPECT_EQ(state.version, "2.0.0");
    EXPECT_EQ(phases(), (std::vector<std::string>{"checking", "downloading", "ready"}));

    for (const char* bad : {R"({"offer": 2})", R"({"chunks": [1, -1]})", R"({"total_bytes": "big"})",
                            R"({"check_failure": {"network": true}})", R"({"install_failure": 3})"}) {
        auto reply = op(bad);
        EXPECT_FALSE(reply.ok) << bad;
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(reply.error.rfind("bad_request:", 0), 0u) << reply.error;
    }
    EXPECT_TRUE(op(R"({"check_failure": {"network": true, "message": "down"}})").ok);
    // The state is reset, since the ready update from above would block the check.
    updater::reset_state_for_tests();
    EXPECT_EQ(logged_check().first.error, "no_internet");
    auto counts = op("{}");
    // Two checks come from the two logged_check calls and one install from the first; no relaunch
    // happened.
    EXPECT_EQ(counts.value, json({{"checks", 2}, {"installs", 1}, {"relaunches", 0}}));
    // A null updater is refused.
    EXPECT_FALSE(platform::script_sim_updater(nullptr, json::object()).ok);
}

}  // namespace
}  // namespace kelvo
