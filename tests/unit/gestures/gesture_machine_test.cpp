// The dictation key's gestures as a table: raw key changes and Voice Bar calls at given times, run
// through the key tracker and the gesture machine on a sim time line (ticks every poll period, as
// the hold-tick thread makes them), with the effects carried out the way the engine does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gestures/gesture_machine.h"
#include "gestures/key_tracker.h"

namespace kelvo::gestures {
namespace {

using platform::KeyInput;
using std::chrono::milliseconds;

// The inputs a case can script. Raw key changes pass through the key tracker, bar presses and
// releases call the machine directly, and page_stops only clears the rig's recording flag.
enum class Act { key_down, key_up, ctrl_down, ctrl_up, other_down, bar_press, bar_release, page_stops };

struct Step {
    int at_ms;
    Act act;
};

// Totals of each effect the machine asked for over a whole case, compared with the case's expected
// counts.
struct Outcome {
    std::vector<std::string> sent;  // gesture names, "+a" when the assistant flag is set
    int starts = 0;
    int aborts = 0;
    int armed = 0;
    bool press_carried_target = false;
};

// Plays the engine's part: it holds one GestureState and one KeyTracker, a millisecond sim clock
// counted from origin, and the recording flag that on_press reads to choose between starting and
// finishing.
struct Rig {
    GestureParams params = gesture_parameters();
    GestureState state;
    KeyTracker tracker;
    TimePoint origin{};
    bool recording = false;
    int clock_ms = 0;
    Outcome out;

    TimePoint at(int ms) const { return origin + milliseconds(ms); }

    // Abort is applied before start, so an effect that carries both leaves recording true.
    void apply(const Effects& fx) {
        if (fx.abort_session) {
            ++out.aborts;
            recording = false;
        }
        if (fx.start_recording) {
            ++out.starts;
            recording = true;
        }
        // Only counted; the rig runs no stop watchdog.
        if (fx.arm_stop_watchdog) ++out.armed;
        for (const auto& g : fx.gestures) {
            // An assistant gesture is stored with a "+a" suffix, so tap_assistant sent with the
            // flag set becomes "tap_assistant+a".
            out.sent.push_back(g.name + (g.assistant ? "+a" : ""));
            if (g.name == "press" && g.target) out.press_carried_target = true;
        }
    }

    void call(const OperationCall& op) {
        const TimePoint now = at(clock_ms);
        switch (op.operation) {
            case Operation::press:
                // Operations from the tracker always act as the dictation key and carry no
                // captured target.
                apply(on_press(state, op.assistant, Source::dictation_key, std::nullopt, recording, now, params));
                break;
            case Operation::release: apply(on_release(state, op.assistant, Source::dictation_key, now)); break;
            case Operation::hold_tick: apply(on_hold_tick(state, op.assistant, false, now, params)); break;
            case Operation::key_during_press: apply(on_key_during_press(state)); break;
        }
    }

    void key(KeyInput input, bool down) {
        // One key change can yield several operations; each runs in order at the same sim time.
        for (const auto& op : track_key_change(tracker, {input, down, at(clock_ms)})) call(op);
    }

    // Ticks of the poll period up to `ms`, then the step itself.
    void run(const Step& step) {
        const int period = static_cast<int>(params.poll_period_ms.count());
        // Ticks fire at every whole period strictly before the step's time. With a 10 ms period
        // and a step at 30 ms, ticks run at 10 and 20 but not at 30, so no tick shares the step's
        // own time.
        while (clock_ms + period < step.at_ms) {
            clock_ms += period;
            if (auto op = track_tick(tracker)) call(*op);
        }
        // The step itself then runs at exactly its own time, after all the ticks before it.
        clock_ms = step.at_ms;
        const TimePoint now = at(clock_ms);
        switch (step.act) {
            case Act::key_down: key(KeyInput::dictation_key, true); break;
            case Act::key_up: key(KeyInput::dictation_key, false); break;
            case Act::ctrl_down: key(KeyInput::control, true); break;
            case Act::ctrl_up: key(KeyInput::control, false); break;
            case Act::other_down: key(KeyInput::other_key, true); break;
            case Act::bar_press:
                // The bar press always carries a captured context, so the rig can check that the
                // press gesture passes it on.
                apply(on_press(state, false, Source::other, AppContext{"Notes", "org.notes", ""}, recording, now, params));
                break;
            case Act::bar_release: apply(on_release(state, false, Source::other, now)); break;
            // Models the page ending the recording. It has no effect on the machine, only on the
            // flag, so the next press starts a recording instead of finishing one.
            case Act::page_stops: recording = false; break;
        }
    }
};

// One table row: the steps in time order, the gesture names expected in order, and the expected
// counts of recording starts, aborts and armed stop watchdogs.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> sent;
    int starts;
    int aborts;
    int armed;
};

class GestureTable : public ::testing::TestWithParam<Case> {};

TEST_P(GestureTable, SendsTheGesturesInOrder) {
    const Case& c = GetParam();
    Rig rig;
    for (const Step& s : c.steps) rig.run(s);
    // The expected lists include nothing from this last step or the roughly 2 s of ticks before
    // it, so a late hold_start or any extra gesture fails the case.
    rig.run({rig.clock_ms + 2000, Act::ctrl_up});  // time passes: nothing more may be sent
    EXPECT_EQ(rig.out.sent, c.sent);
    EXPECT_EQ(rig.out.starts, c.starts) << "recording starts";
    EXPECT_EQ(rig.out.aborts, c.aborts) << "aborts";
    EXPECT_EQ(rig.out.armed, c.armed) << "stop watchdogs armed";
}

using A = Act;
// The rows pin down the thresholds. 370 ms is still a tap and 390 ms is a hold. A second press 300
// ms after a tap is swallowed, while one 600 ms after it finishes. A bar release 500 ms before its
// press is joined to it, and one 1100 ms before is not. Every row with a key down expects one
// start even when it aborts, because recording starts at key down.
const Case gesture_cases[] = {
    {"held 0.37 s is a tap", {{0, A::key_down}, {370, A::key_up}}, {"tap"}, 1, 0, 0},
    {"held 0.39 s is a hold", {{0, A::key_down}, {390, A::key_up}}, {"hold_start", "hold_end"}, 1, 0, 0},
    {"held 2 s is one hold", {{0, A::key_down}, {2000, A::key_up}}, {"hold_start", "hold_end"}, 1, 0, 0},
    {"Control after 0.2 s makes a folder note",
     {{0, A::key_down}, {200, A::ctrl_down}, {250, A::ctrl_up}, {300, A::key_up}}, {"tap_assistant+a"}, 1, 0, 0},
    {"Control held from the start of a hold",
     {{0, A::ctrl_down}, {10, A::key_down}, {500, A::key_up}}, {"hold_start_assistant+a", "hold_end+a"}, 1, 0, 0},
    {"an arrow before the hold aborts silently",
     {{0, A::key_down}, {200, A::other_down}, {600, A::key_up}}, {}, 1, 1, 0},
    {"an arrow after the hold cancels it",
     {{0, A::key_down}, {500, A::other_down}, {700, A::key_up}}, {"hold_start", "press_cancel"}, 1, 1, 0},
    {"an arrow just past the threshold, before a tick, still cancels",
     {{0, A::key_down}, {381, A::other_down}, {500, A::key_up}}, {"hold_start", "press_cancel"}, 1, 1, 0},
    {"a second press 0.3 s after a tap is swallowed",
     {{0, A::key_down}, {100, A::key_up}, {400, A::key_down}, {450, A::key_up}}, {"tap"}, 1, 0, 0},
    {"a second press 0.6 s after a tap finishes",
     {{0, A::key_down}, {100, A::key_up}, {700, A::key_down}, {750, A::key_up}}, {"tap", "finish"}, 1, 0, 1},
    {"a bounce 0.2 s after a finish starts nothing",
     {{0, A::key_down}, {100, A::key_up}, {700, A::key_down}, {750, A::key_up}, {800, A::page_stops},
      {900, A::key_down}, {950, A::key_up}},
     {"tap", "finish"}, 1, 0, 1},
    {"a press 0.6 s after a finish starts again",
     {{0, A::key_down}, {100, A::key_up}, {700, A::key_down}, {750, A::key_up}, {800, A::page_stops},
      {1300, A::key_down}, {1350, A::key_up}},
     {"tap", "finish", "tap"}, 2, 0, 1},
    {"after a hold ended by the page, the next press records again",
     {{0, A::key_down}, {500, A::key_up}, {600, A::page_stops}, {700, A::key_down}, {800, A::key_up}},
     {"hold_start", "hold_end", "tap"}, 2, 0, 0},
    {"a bar press and release", {{0, A::bar_press}, {100, A::bar_release}}, {"press", "tap"}, 1, 0, 0},
    {"a bar release processed before its press is joined to it",
     {{0, A::bar_release}, {500, A::bar_press}}, {"press", "tap"}, 1, 0, 0},
    {"a bar release more than 1 s before the press is not joined",
     {{0, A::bar_release}, {1100, A::bar_press}}, {"press"}, 1, 0, 0},
    {"a bar press while recording finishes at once",
     {{0, A::key_down}, {100, A::key_up}, {200, A::bar_press}, {250, A::bar_release}}, {"tap", "finish"}, 1, 0, 1},
    {"a key without a press changes nothing", {{0, A::other_down}, {100, A::key_up}}, {}, 0, 0, 0},
};

// Test names are made from the case names with each non-alphanumeric character turned into an
// underscore, so "held 0.37 s is a tap" becomes held_0_37_s_is_a_tap.
INSTANTIATE_TEST_SUITE_P(Gestures, GestureTable, ::testing::ValuesIn(gesture_cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // The cast to unsigned char keeps std::isalnum defined for bytes
                             // above 127.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Checks both sides: the rig's bar press with a context sets press_carried_target, and a direct
// press with no context sends a press whose target holds no value.
TEST(GestureMachine, OnlyTheBarsPressCarriesItsTarget) {
    Rig rig;
    rig.run({0, Act::bar_press});
    EXPECT_TRUE(rig.out.press_carried_target);
    GestureState state;
    const auto fx = on_press(state, false, Source::other, std::nullopt, false, TimePoint{}, gesture_parameters());
    ASSERT_EQ(fx.gestures.size(), 1u);
    EXPECT_FALSE(fx.gestures[0].target.has_value()) << "no captured target is null, not an empty record";
}

TEST(GestureMachine, BarKeyDuringPressCancelsAndClearsThePress) {
    GestureState state;
    const auto params = gesture_parameters();
    // An assistant bar press; the cancel must carry the press's assistant flag.
    on_press(state, true, Source::other, std::nullopt, false, TimePoint{}, params);
    const auto fx = on_key_during_press(state);
    EXPECT_TRUE(fx.abort_session);
    ASSERT_EQ(fx.gestures.size(), 1u);
    EXPECT_EQ(fx.gestures[0].name, "press_cancel");
    EXPECT_TRUE(fx.gestures[0].assistant);
    EXPECT_FALSE(state.press_at.has_value());
    // With the press cleared, the later release has nothing to end and sends no gesture.
    EXPECT_TRUE(on_release(state, false, Source::other, TimePoint{} + milliseconds(10)).gestures.empty());
}

TEST(GestureMachine, ForcedHoldStartsAtOnceAndOnlyOnce) {
    GestureState state;
    const auto params = gesture_parameters();
    on_press(state, false, Source::other, std::nullopt, false, TimePoint{}, params);
    // A forced tick sends one gesture at once, with no time passed since the press. The second
    // forced tick finds the hold already started and sends none.
    EXPECT_EQ(on_hold_tick(state, false, true, TimePoint{}, params).gestures.size(), 2u - 1u);
    EXPECT_TRUE(on_hold_tick(state, false, true, TimePoint{}, params).gestures.empty());
}

TEST(GestureMachine, LogLineCarriesFolderNoteAndSecureInput) {
    const struct {
        Gesture gesture;
        std::optional<std::string> owner;
        const char* line;
    } cases[] = {
        {{"tap", false, std::nullopt}, std::nullopt, "[fn 10:11:12] tap\n"},
        {{"tap_assistant", true, std::nullopt}, std::nullopt, "[fn 10:11:12] tap_assistant (folder note)\n"},
        {{"hold_start", false, std::nullopt}, "Safe", "[fn 10:11:12] hold_start \u00b7 secure-input ON (Safe)\n"},
        {{"finish", true, std::nullopt}, "Safe", "[fn 10:11:12] finish (folder note) \u00b7 secure-input ON (Safe)\n"},
    };
    // The line puts the given time after "fn" in brackets, then the gesture name. It adds "
    // (folder note)" when the assistant flag is set, and a middle dot with "secure-input ON
    // (owner)" when there is an owner.
    for (const auto& c : cases) EXPECT_EQ(gesture_log_line("10:11:12", c.gesture, c.owner), c.line);
}

}  // namespace
}  // namespace kelvo::gestures
