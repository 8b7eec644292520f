// The voice state record's updates and the watchdog's decisions, on given times.
#include <gtest/gtest.h>

#include <limits>

#include "rescue/system_watch.h"
#include "rescue/voice_state.h"

namespace kelvo::rescue {
namespace {

using namespace std::chrono_literals;

// The origin that every time in these tests is offset from.
const TimePoint t0{};

// The asked limit is truncated to whole seconds and clamped to 0..300, and an absent limit means
// 300: 299.9 becomes 299 and -5 becomes 0.
TEST(VoiceReport, LimitIsWholeSecondsUpToTheLongest) {
    const struct {
        std::optional<double> asked;
        double stored;
    } cases[] = {{600, 300}, {300, 300}, {299.9, 299}, {0, 0}, {-5, 0}, {std::nullopt, 300}, {1e300, 300}};
    for (const auto& c : cases) {
        VoiceState v;
        ASSERT_TRUE(apply_voice_report(v, {Phase::listening, 1, c.asked}, t0, rescue_parameters()));
        // -1 labels the case that asks for no limit.
        EXPECT_EQ(v.limit_secs, c.stored) << (c.asked ? *c.asked : -1);
    }
}

// A report with a smaller run returns false and leaves phase, run, limit and phase start as they
// were. An equal run is accepted, even at the top uint64 value, where no newer run can exist.
TEST(VoiceReport, LateRunsChangeNothing) {
    VoiceState v;
    const auto p = rescue_parameters();
    ASSERT_TRUE(apply_voice_report(v, {Phase::listening, 5, 60}, t0, p));
    EXPECT_FALSE(apply_voice_report(v, {Phase::idle, 4, std::nullopt}, t0 + 1s, p));
    EXPECT_EQ(v.phase, "listening");
    EXPECT_EQ(v.run, 5u);
    EXPECT_EQ(v.limit_secs, 60);
    EXPECT_EQ(v.phase_started, t0);

    const auto top = std::numeric_limits<std::uint64_t>::max();
    ASSERT_TRUE(apply_voice_report(v, {Phase::processing, top, std::nullopt}, t0 + 2s, p));
    EXPECT_EQ(v.run, top);
    EXPECT_FALSE(apply_voice_report(v, {Phase::idle, top - 1, std::nullopt}, t0 + 3s, p));
    EXPECT_TRUE(apply_voice_report(v, {Phase::idle, top, std::nullopt}, t0 + 3s, p)) << "the same run may end";
}

TEST(VoiceReport, PhaseTextsAndListenDuration) {
    EXPECT_EQ(phase_from_text("listening"), Phase::listening);
    EXPECT_EQ(phase_from_text("processing"), Phase::processing);
    // Only the exact lowercase texts are recognised; anything else, including other casing, a
    // trailing space or the empty text, is idle.
    for (const char* other : {"idle", "", "LISTENING", "paused", "listening "}) EXPECT_EQ(phase_from_text(other), Phase::idle) << other;

    VoiceState v;
    const auto p = rescue_parameters();
    apply_voice_report(v, {Phase::listening, 1, std::nullopt}, t0, p);
    apply_voice_report(v, {Phase::listening, 1, std::nullopt}, t0 + 2s, p);
    EXPECT_EQ(v.phase_started, t0) << "the same phase and run keep their start";
    // Switching to processing at 7 s records 7 s of listening and restarts the phase clock.
    apply_voice_report(v, {Phase::processing, 1, std::nullopt}, t0 + 7s, p);
    EXPECT_DOUBLE_EQ(v.last_listening_secs, 7.0);
    EXPECT_EQ(v.phase_started, t0 + 7s);
}

// A listening page, a watchdog ticking every 0.5 s from the report on, and the microphone as given.
struct WatchCase {
    const char* name;
    const char* phase;
    double limit_secs;
    // Becomes last_listening_secs, which pushes the processing deadline later.
    double listened_secs;
    bool mic_open;
    // Time after t0 of the first step that is not nothing.
    std::chrono::milliseconds first_action_at;
    WatchdogStep action;
};

// Steps time by watchdog_period_ms, up to 200 s, on the same record, so that whatever watch_voice
// keeps in it carries over. The first action comes at the limit plus 5 s when listening (0 gives 5
// s, 10 gives 15 s), after 3 s with no microphone, after 5 s for an idle open microphone, and 90 s
// after the 4 s listened (94 s) for processing.
TEST(Watchdog, FirstActionComesAtItsTime) {
    const WatchCase cases[] = {
        {"limit 0 finishes at 5 s", "listening", 0, 0, true, 5000ms, WatchdogStep::finish_listening},
        {"limit 10 finishes at 15 s", "listening", 10, 0, true, 15000ms, WatchdogStep::finish_listening},
        {"no microphone while listening", "listening", 300, 0, false, 3000ms, WatchdogStep::rescue_mic_lost},
        {"microphone open while idle", "idle", 300, 0, true, 5000ms, WatchdogStep::rescue_orphan},
        {"processing without an answer", "processing", 300, 4, false, 94000ms, WatchdogStep::rescue_no_answer},
    };
    const auto p = rescue_parameters();
    for (const auto& c : cases) {
        VoiceState v;
        v.phase = c.phase;
        v.phase_started = t0;
        v.limit_secs = c.limit_secs;
        v.last_listening_secs = c.listened_secs;
        std::optional<std::chrono::milliseconds> first;
        WatchdogStep action = WatchdogStep::nothing;
        for (auto at = 0ms; at <= 200000ms && !first; at += p.watchdog_period_ms) {
            auto step = watchdog_step(watch_voice(v, c.mic_open, t0 + at), p);
            if (step != WatchdogStep::nothing) {
                first = at;
                action = step;
            }
        }
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(*first, c.first_action_at) << c.name;
        EXPECT_EQ(action, c.action) << c.name;
    }
}

// With finishing already asked and limit 0, rescue_limit waits for 20 s; 19.5 s still gives
// nothing.
TEST(Watchdog, LimitRescueAt20sOnceFinishingWasAsked) {
    const auto p = rescue_parameters();
    VoiceState v;
    v.phase = "listening";
    v.phase_started = t0;
    v.limit_secs = 0;
    v.finishing = true;
    EXPECT_EQ(watchdog_step(watch_voice(v, true, t0 + 19500ms), p), WatchdogStep::nothing);
    EXPECT_EQ(watchdog_step(watch_voice(v, true, t0 + 20s), p), WatchdogStep::rescue_limit);
}

TEST(Watchdog, MicrophoneClosingLateCountsFromTheChange) {
    const auto p = rescue_parameters();
    VoiceState v;
    v.phase = "listening";
    v.phase_started = t0;
    v.limit_secs = 300;
    // Called only for its effect on v. The 3 s mic_lost wait then counts from the first tick that
    // sees the microphone closed, at 10 s: nothing at 12.5 s, a rescue at 13 s.
    watch_voice(v, true, t0);
    EXPECT_EQ(watchdog_step(watch_voice(v, false, t0 + 10s), p), WatchdogStep::nothing);
    EXPECT_EQ(watchdog_step(watch_voice(v, false, t0 + 12500ms), p), WatchdogStep::nothing);
    EXPECT_EQ(watchdog_step(watch_voice(v, false, t0 + 13s), p), WatchdogStep::rescue_mic_lost);
}

// With no previous status, system_watch_message gives a full status line, and for an equal status
// it gives nullopt. Otherwise it joins one phrase per changed field with "; ", in the order input
// monitoring, accessibility, secure input.
TEST(SystemWatch, MessagesForTheFirstReportAndForChanges) {
    const SystemStatus all{true, true, std::nullopt};
    const SystemStatus none{false, false, std::string("Safe")};
    EXPECT_EQ(system_watch_message(std::nullopt, all), "fn=allowed paste=allowed secure-input=off");
    EXPECT_EQ(system_watch_message(std::nullopt, none), "fn=NOT ALLOWED paste=NOT ALLOWED secure-input=ON (Safe)");
    EXPECT_EQ(system_watch_message(all, all), std::nullopt);
    EXPECT_EQ(system_watch_message(all, none),
              "Input Monitoring turned OFF: fn won't work in other apps; Accessibility turned OFF: pasting is "
              "blocked; Secure Input ON in Safe: fn may not reach Kelvo Flow");
    EXPECT_EQ(system_watch_message(none, all),
              "Input Monitoring allowed again: fn works in other apps; Accessibility allowed again: pasting works; "
              "Secure Input off");
    EXPECT_EQ(system_watch_message(SystemStatus{true, false, std::nullopt}, SystemStatus{true, true, std::nullopt}),
              "Accessibility allowed again: pasting works");
}

}  // namespace
}  // namespace kelvo::rescue
