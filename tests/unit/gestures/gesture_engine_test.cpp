// The gesture engine carried out on the sim: the microphone starts at key down, the page hears
// `voice-gesture` with its payload, a key combination aborts, the Voice Bar shows.
#include <gtest/gtest.h>

#include <thread>

#include "tests/unit/gestures/gesture_fixture.h"

namespace kelvo::gestures {
namespace {

using namespace std::chrono_literals;
using platform::KeyInput;

struct GestureEngineTest : test::GestureApp {};

TEST_F(GestureEngineTest, MicrophoneStartsAtKeyDownAndAHoldReachesThePage) {
    ASSERT_TRUE(keys.deliver(KeyInput::dictation_key, true));
    EXPECT_TRUE(shared().recording_active.load()) << "recording must start before the hold is decided";
    EXPECT_TRUE(gestures_sent().empty()) << "a key press alone tells the page nothing";
    EXPECT_FALSE(shell.window("pill")->visible);
    for (int i = 0; i < 27; ++i) advance_and_tick(14ms);  // 378 ms
    EXPECT_TRUE(gestures_sent().empty());
    advance_and_tick(14ms);
    EXPECT_EQ(gestures_sent(), (std::vector<std::string>{"hold_start"}));
    EXPECT_TRUE(shell.window("pill")->visible) << "a hold shows the Voice Bar";
    keys.deliver(KeyInput::dictation_key, false);
    const auto sent = events_named("voice-gesture");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].dump(), R"({"name":"hold_end","assistant":false,"target":null})");
}

TEST_F(GestureEngineTest, AnotherKeyDuringAHoldAbortsTheRecording) {
    keys.deliver(KeyInput::dictation_key, true);
    clock.advance(500ms);
    keys.deliver(KeyInput::other_key, true);
    EXPECT_FALSE(shared().recording_active.load());
    EXPECT_EQ(gestures_sent(), (std::vector<std::string>{"hold_start", "press_cancel"}));
    keys.deliver(KeyInput::dictation_key, false);
    advance_and_tick(1s);
    EXPECT_EQ(gestures_sent().size(), 2u) << "the latched press's release sends nothing";
}

TEST_F(GestureEngineTest, ControlMakesAFolderNoteAndATapShowsTheBar) {
    keys.deliver(KeyInput::dictation_key, true);
    advance_and_tick(200ms);
    keys.deliver(KeyInput::control, true);
    advance_and_tick(100ms);
    keys.deliver(KeyInput::dictation_key, false);
    const auto sent = events_named("voice-gesture");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dump(), R"({"name":"tap_assistant","assistant":true,"target":null})");
    EXPECT_TRUE(shell.window("pill")->visible);
    EXPECT_TRUE(shared().recording_active.load()) << "hands-free listening goes on after a tap";
}

TEST_F(GestureEngineTest, BarPressCarriesTheTargetAndFinishArmsTheStopCheck) {
    press(false, Source::other, AppContext{"Editor", "org.editor", "before"});
    release(false, Source::other);
    auto sent = events_named("voice-gesture");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].dump(),
              R"({"name":"press","assistant":false,"target":{"app_name":"Editor","bundle_id":"org.editor","before_text":"before"}})");
    EXPECT_EQ(sent[1]["name"], "tap");

    // The page listens for run 3; a press finishes it and is checked 2.5 s later.
    ASSERT_TRUE(test::call("voice_state", {{"phase", "listening"}, {"run", 3}}).ok);
    clock.advance(600ms);
    ASSERT_TRUE(test::eventually([&] { return clock.sleepers() == 2; }));  // the session's level meter and probe
    press(false, Source::dictation_key, std::nullopt);
    EXPECT_EQ(gestures_sent().back(), "finish");
    ASSERT_TRUE(test::eventually([&] { return clock.sleepers() == 3; }));  // and the stop check
    clock.advance(2500ms);
    ASSERT_TRUE(test::eventually([&] { return !events_named("voice-rescue").empty(); }));
    EXPECT_EQ(events_named("voice-rescue")[0].dump(), R"({"reason":"fn","run":3})");
}

TEST_F(GestureEngineTest, BurstsFromSeveralSourcesStayConsistent) {
    // Key changes, bar presses and hold ticks from several threads at once: every press is whole,
    // nothing crashes, and the engine ends idle once every source has let go.
    std::vector<std::thread> sources;
    for (int s = 0; s < 4; ++s)
        sources.emplace_back([&, s] {
            for (int i = 0; i < 50; ++i) {
                switch (s) {
                    case 0: keys.deliver(KeyInput::dictation_key, i % 2 == 0); break;
                    case 1: press(i % 3 == 0, Source::other, std::nullopt); release(false, Source::other); break;
                    case 2: gestures::on_poll_tick(); hold_tick(false, true); break;
                    case 3: keys.deliver(KeyInput::other_key, true); key_during_press(); break;
                }
            }
        });
    for (auto& t : sources) t.join();
    keys.deliver(KeyInput::dictation_key, false);
    for (const auto& g : events_named("voice-gesture")) {
        const std::string name = g["name"];
        EXPECT_TRUE(name == "press" || name == "tap" || name == "tap_assistant" || name == "hold_start" ||
                    name == "hold_start_assistant" || name == "hold_end" || name == "press_cancel" || name == "finish")
            << name;
        EXPECT_EQ(g["target"].is_null(), name != "press" || g["target"].is_null());
    }
    // Every source ended with a release, so no press is left pending.
    EXPECT_FALSE(shared().gesture.read().press_at.has_value());
}

}  // namespace
}  // namespace kelvo::gestures
