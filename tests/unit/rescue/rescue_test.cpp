// The safety net on the sim: the page's voice state, the watchdog's rescues on the sim clock,
// stop requests and their check 2.5 s later, Esc while live, the tray's items, the system watch.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>

#include "rescue/menu_bar.h"
#include "rescue/rescue.h"
#include "tests/unit/gestures/gesture_fixture.h"

namespace kelvo::rescue {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Adds helpers to the gesture fixture: ticking the watchdog on the sim clock, collecting emitted
// rescue and pill-action events, and reporting voice state through the voice_state command.
struct RescueTest : test::GestureApp {
    // Watchdog ticks every 0.5 s for `span`, from the clock's present.
    void watch_for(std::chrono::milliseconds span) {
        // Ticks at 0, 0.5 s and so on, plus one final tick at the end of the span. For example,
        // watch_for(2500ms) ticks six times, from 0 to 2.5 s, and leaves the clock 2.5 s ahead.
        for (auto t = 0ms; t < span; t += 500ms) {
            watchdog_tick();
            clock.advance(500ms);
        }
        watchdog_tick();
    }
    std::vector<std::string> rescues() {
        std::vector<std::string> out;
        // Rescues are compared as compact JSON dumps, so the key order in the expected strings
        // matters.
        for (const auto& r : events_named("voice-rescue")) out.push_back(r.dump());
        return out;
    }
    int pill_actions(const std::string& action) {
        int n = 0;
        // Counts only the events whose payload is exactly the given text.
        for (const auto& a : events_named("pill-action")) n += a == action;
        return n;
    }
    // Returns only whether the command accepted the arguments; tests read the resulting state
    // through shared().
    bool report(const json& args) { return test::call("voice_state", nlohmann::ordered_json(args)).ok; }
    // Waits for a one-shot thread of ours to be asleep on the clock beside the session's own.
    void await_sleepers(int n) {
        // Polls for up to 5 s of real time, because the thread being waited for starts
        // asynchronously.
        ASSERT_TRUE(test::eventually([&] { return clock.sleepers() == n; }, std::chrono::seconds(5))) << clock.sleepers();
    }
};

TEST_F(RescueTest, VoiceStateAnswersBadInputAsTheCommandTableSays) {
    // An unknown phase text is accepted and stored as idle.
    EXPECT_TRUE(report({{"phase", "dancing"}, {"run", 1}}));
    EXPECT_EQ(shared().voice.read().phase, "idle") << "an unknown phase is idle";
    const auto top = std::numeric_limits<std::uint64_t>::max();
    // The largest uint64 run is stored exactly, and a limit of 1e30 is clamped to 300 seconds.
    EXPECT_TRUE(report({{"phase", "listening"}, {"run", top}, {"limitSecs", 1e30}}));
    EXPECT_EQ(shared().voice.read().run, top);
    EXPECT_EQ(shared().voice.read().limit_secs, 300);
    // Refused reports: a negative run, a fractional run, a missing run, a phase that is not text,
    // and a limit that is not a number.
    for (const json& bad : {json{{"phase", "idle"}, {"run", -1}}, json{{"phase", "idle"}, {"run", 1.5}},
                            json{{"phase", "idle"}}, json{{"phase", 3}, {"run", 1}},
                            json{{"phase", "idle"}, {"run", 1}, {"limitSecs", "ten"}}})
        EXPECT_FALSE(report(bad)) << bad.dump();
    EXPECT_EQ(shared().voice.read().run, top) << "a refused call changes nothing";
}

TEST_F(RescueTest, EscIsTakenExactlyWhileLiveAndLateRunsLeaveItAlone) {
    ASSERT_TRUE(report({{"phase", "listening"}, {"run", 5}}));
    EXPECT_TRUE(keys.status().escape_grabbed);
    ASSERT_TRUE(report({{"phase", "idle"}, {"run", 4}}));
    // Run 4 is older than the live run 5, so this report is ignored.
    EXPECT_TRUE(keys.status().escape_grabbed) << "a report of an older run changes nothing";
    ASSERT_TRUE(report({{"phase", "processing"}, {"run", 5}}));
    // escape_grabs counts grabs; moving on to processing keeps the existing grab instead of taking
    // Esc again.
    EXPECT_EQ(keys.status().escape_grabs, 1) << "already registered: not taken again";
    ASSERT_TRUE(report({{"phase", "idle"}, {"run", 5}}));
    EXPECT_FALSE(keys.status().escape_grabbed);
}

TEST_F(RescueTest, ListeningWithoutMicrophoneIsRescuedAfter3s) {
    ASSERT_TRUE(report({{"phase", "listening"}, {"run", 7}}));
    // Six ticks up to 2.5 s with the microphone closed find nothing. The tick at 3 s rescues with
    // mic_lost, resets the pill's bar, sets the phase to idle and frees Esc.
    watch_for(2500ms);
    EXPECT_TRUE(rescues().empty());
    clock.advance(500ms);
    watchdog_tick();
    EXPECT_EQ(rescues(), (std::vector<std::string>{R"({"reason":"mic_lost","run":7})"}));
    EXPECT_EQ(events_named("bar-reset", "pill").size(), 1u);
    EXPECT_EQ(shared().voice.read().phase, "idle");
    EXPECT_FALSE(keys.status().escape_grabbed);

    // The rescued recording's late report cannot reopen it; an older one is ignored too.
    ASSERT_TRUE(report({{"phase", "listening"}, {"run", 6}}));
    EXPECT_EQ(shared().voice.read().phase, "idle");
}

TEST_F(RescueTest, OpenMicrophoneWhileIdleIsAnOrphanAfter5s) {
    ASSERT_FALSE(dictation::start_recording());
    watch_for(4500ms);
    EXPECT_TRUE(rescues().empty());
    clock.advance(500ms);
    watchdog_tick();
    // The run is 0 because no run has been reported.
    EXPECT_EQ(rescues(), (std::vector<std::string>{R"({"reason":"orphan","run":0})"}));
    EXPECT_FALSE(shared().recording_active.load());
}

// With limit 0, the finish (a confirm pill action) comes on the 5 s tick and is asked only once.
// The limit rescue follows on the 20 s tick.
TEST_F(RescueTest, ZeroLimitFinishesAt5sAndRescuesAt20s) {
    ASSERT_FALSE(dictation::start_recording());
    ASSERT_TRUE(report({{"phase", "listening"}, {"run", 2}, {"limitSecs", 0}}));
    watch_for(4500ms);
    EXPECT_EQ(pill_actions("confirm"), 0);
    watch_for(500ms);
    EXPECT_EQ(pill_actions("confirm"), 1);
    watch_for(14500ms);
    EXPECT_EQ(pill_actions("confirm"), 1) << "the finish is asked once";
    EXPECT_TRUE(rescues().empty());
    clock.advance(500ms);
    watchdog_tick();
    EXPECT_EQ(rescues(), (std::vector<std::string>{R"({"reason":"limit","run":2})"}));
}

// The recording lasted 4 s, so the deadline is 4 + 90 = 94 s after processing began. The clock
// reaches 93.5 s with no rescue, and the next tick rescues with no_answer.
TEST_F(RescueTest, ProcessingWithoutAnAnswerIsRescued90sAfterTheRecordingsLength) {
    ASSERT_TRUE(report({{"phase", "listening"}, {"run", 3}}));
    shared().recording_active = true;  // the microphone as the watchdog sees it, no session behind it
    watch_for(4000ms);
    shared().recording_active = false;
    ASSERT_TRUE(report({{"phase", "processing"}, {"run", 3}}));
    watch_for(93500ms);
    EXPECT_TRUE(rescues().empty());
    clock.advance(500ms);
    watchdog_tick();
    EXPECT_EQ(rescues(), (std::vector<std::string>{R"({"reason":"no_answer","run":3})"}));
}

TEST_F(RescueTest, EscWhileProcessingIsCheckedAgainAfter2500ms) {
    ASSERT_TRUE(report({{"phase", "processing"}, {"run", 9}}));
    // Esc during processing sends cancel to the pill and starts a one-shot check asleep on the sim
    // clock. The check stays quiet at 2.4 s and fires the esc rescue at 2.5 s.
    ASSERT_TRUE(keys.press_escape());
    ASSERT_TRUE(test::eventually([&] { return pill_actions("cancel") == 1; }));
    await_sleepers(1);
    clock.advance(2400ms);
    EXPECT_TRUE(rescues().empty());
    clock.advance(100ms);
    // The woken check runs on its own thread, so the test polls for its rescue.
    ASSERT_TRUE(test::eventually([&] { return !rescues().empty(); }));
    EXPECT_EQ(rescues(), (std::vector<std::string>{R"({"reason":"esc","run":9})"}));
}

// check_stop compares the phase armed for run 4 with what the page now reports and with the
// microphone. It rescues with the given reason when run and phase are unchanged, and with orphan
// when the page is idle but the microphone is open. It does nothing when the page moved on or a
// newer run began.
TEST_F(RescueTest, StopCheckFindsThePageMovedOn) {
    const struct {
        const char* name;
        Phase armed;
        json now;
        bool recording;
        const char* rescue;
    } cases[] = {
        {"same run, same phase: stuck", Phase::listening, {{"phase", "listening"}, {"run", 4}}, false, R"({"reason":"menu","run":4})"},
        {"same run, now processing: moved on", Phase::listening, {{"phase", "processing"}, {"run", 4}}, true, nullptr},
        {"same run, idle with the microphone open", Phase::listening, {{"phase", "idle"}, {"run", 4}}, true, R"({"reason":"orphan","run":4})"},
        {"a newer run, idle and closed", Phase::listening, {{"phase", "idle"}, {"run", 5}}, false, nullptr},
        {"a newer run listening", Phase::listening, {{"phase", "listening"}, {"run", 5}}, true, nullptr},
    };
    for (const auto& c : cases) {
        // The reset matters because run 5 from an earlier case would otherwise make the next
        // report of run 4 be refused as older.
        shared().voice.update([](VoiceState& v) { v = VoiceState{}; });
        const auto before = rescues().size();
        ASSERT_TRUE(report(c.now)) << c.name;
        shared().recording_active = c.recording;
        check_stop(c.armed, 4, "menu");
        const auto after = rescues();
        if (c.rescue) {
            ASSERT_EQ(after.size(), before + 1) << c.name;
            EXPECT_EQ(after.back(), c.rescue) << c.name;
        } else {
            EXPECT_EQ(after.size(), before) << c.name;
        }
        // Closes the microphone so that every case starts from the same state.
        shared().recording_active = false;
    }
}

// With nothing running, stop only resets the pill's bar and sends one cancel; no rescue event is
// emitted.
TEST_F(RescueTest, StopFromTheMenuWhileIdleOnlyResetsTheBar) {
    create_menu_bar_item();
    ASSERT_TRUE(tray.shown());
    EXPECT_EQ(tray.shown()->icon.size, 36);
    ASSERT_TRUE(tray.click("stop"));
    ASSERT_TRUE(test::eventually([&] { return events_named("bar-reset", "pill").size() == 1; }));
    EXPECT_EQ(pill_actions("cancel"), 1);
    EXPECT_TRUE(rescues().empty());
}

// In each case, whether the show is refused at once, refused later or there is no tray, exactly
// one line is printed.
TEST_F(RescueTest, AnIconNotShownIsOneLineWhenTheTraySaysSoAtOnceLaterOrIsMissing) {
    const std::string line = "[rescue] menu-bar icon not shown: no tray on this desktop\n";
    struct Case {
        const char* name;
        bool has_tray;
        bool fails_at_once;
    } cases[] = {{"refused at once", true, true}, {"refused later", true, false}, {"no tray at all", false, false}};
    for (const Case& c : cases) {
        tray.fail_show(c.fails_at_once ? std::optional<std::string>("no tray on this desktop") : std::nullopt);
        auto h = app::handle();
        // A null tray in the app handle stands for a desktop with no tray at all.
        h.tray = c.has_tray ? &tray : nullptr;
        app::set_handle(h);
        ::testing::internal::CaptureStdout();
        create_menu_bar_item();
        // The tray drops the icon after having accepted to show it.
        if (c.has_tray && !c.fails_at_once) tray.unshown("no tray on this desktop");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), line) << c.name;
    }
}

TEST_F(RescueTest, SpeakANoteFromTheMenuStartsAFolderNoteForTheRememberedApp) {
    // The remembered app becomes the press gesture's target, while tap_assistant is sent with a
    // null target.
    shared().remembered_app.update([](std::optional<AppContext>& a) { a = AppContext{"Editor", "org.editor", ""}; });
    create_menu_bar_item();
    ASSERT_TRUE(tray.click("note"));
    ASSERT_TRUE(test::eventually([&] { return gestures_sent().size() == 2; }));
    const auto sent = events_named("voice-gesture");
    EXPECT_EQ(sent[0]["name"], "press");
    EXPECT_EQ(sent[0]["target"]["bundle_id"], "org.editor");
    EXPECT_EQ(sent[1].dump(), R"({"name":"tap_assistant","assistant":true,"target":null})");
    EXPECT_TRUE(shared().recording_active.load());
}

TEST_F(RescueTest, SpeakANoteWhileTheDisplayIsStuckStopsInstead) {
    ASSERT_TRUE(report({{"phase", "listening"}, {"run", 1}}));
    // While the page shows listening, speaking a note sends no gesture and cancels the pill
    // instead.
    speak_a_note("Dock");
    EXPECT_TRUE(gestures_sent().empty());
    EXPECT_EQ(pill_actions("cancel"), 1);
}

TEST_F(RescueTest, QuitAbortsTheRecordingAndTheGuardEndsTheProcess) {
    shared().recording_active = true;
    std::atomic<int> ended{0};
    // quit aborts the recording before returning. A guard thread then sleeps 2 s on the sim clock
    // before it calls the end callback.
    quit([&] { ++ended; });
    EXPECT_FALSE(shared().recording_active.load()) << "the recording is aborted before the exit";
    await_sleepers(1);
    clock.advance(2s);
    ASSERT_TRUE(test::eventually([&] { return ended.load() == 1; }));
}

// system_watch measures on the spot. Ticks emit a system-watch event only when the status differs
// from the last one sent, so two ticks on unchanged permissions give one event. listen_event false
// shows up as input_monitoring false.
TEST_F(RescueTest, SystemWatchReportsChangesOnly) {
    platform::SimPermissionState state;
    state.secure_input_app = "Safe";
    desktop.set_permissions(state);
    EXPECT_EQ(test::call("system_watch", {}).value.dump(),
              R"({"input_monitoring":true,"accessibility":true,"secure_input_app":"Safe"})")
        << "measured on the spot before the first report";
    system_watch_tick();
    system_watch_tick();
    ASSERT_EQ(events_named("system-watch").size(), 1u);
    state.listen_event = false;
    state.secure_input_app.reset();
    desktop.set_permissions(state);
    system_watch_tick();
    const auto sent = events_named("system-watch");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].dump(), R"({"input_monitoring":false,"accessibility":true,"secure_input_app":null})");
    EXPECT_EQ(test::call("system_watch", {}).value.dump(), sent[1].dump());
}

}  // namespace
}  // namespace kelvo::rescue
