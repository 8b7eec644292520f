// The Voice Bar on the sim: showing and hiding with the idle bar, placement, the commands and
// their bad input, the tracker's ticks on the sim clock, the drag and the position file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/threads.h"
#include "platform/sim/sim_bar_panel.h"
#include "tests/unit/gestures/gesture_fixture.h"
#include "voice_bar/bar.h"
#include "voice_bar/bar_tracker.h"

namespace kelvo::voice_bar {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using platform::Monitor;
using platform::PanelRect;
using platform::PointerReading;

// Puts a sim bar panel into the app handle and points the position file into a fresh temp folder.
struct VoiceBarTest : test::GestureApp {
    platform::SimBarPanel panel;
    std::filesystem::path dir = test::temp_dir("voice-bar");
    std::string position_path = (dir / "voice-bar-position.json").string();

    // shared() outlives each test, so the bar's flags and records are cleared here. The position
    // file is removed and handed to the module. load_saved_position runs before make_panel, so the
    // bar starts with no saved place.
    void SetUp() override {
        test::GestureApp::SetUp();
        auto h = app::handle();
        h.bar_panel = &panel;
        app::set_handle(h);
        shared().bar_active = false;
        shared().idle_bar = false;
        shared().drag = false;
        shared().saved_bar_position.update([](auto& p) { p.reset(); });
        shared().placed_origin.update([](auto& p) { p.reset(); });
        shared().hit_rects.update([](auto& r) { r.clear(); });
        std::filesystem::remove(position_path);
        use_position_file_for_tests(position_path);
        reset_tracker_for_tests();
        panel.set_monitors({{0, 0, 2880, 1800, 2.0, true}});  // the bar's default: (566, 620)
        // Pixels on the 2x display, which is (50, 50) in points.
        panel.set_pointer(PointerReading{100, 100, false});
        load_saved_position();
        make_panel();
    }
    void TearDown() override {
        // An empty path detaches the module from this test's file.
        use_position_file_for_tests("");
        test::GestureApp::TearDown();
    }

    // Commands are sent as from the "pill" window, and only success is reported.
    bool call(const std::string& name, const ordered_json& args) { return test::call(name, args, "pill").ok; }
    // Each tick first advances the sim clock by 40 ms, the tracker's period while the bar is out,
    // so tracker_tick sees the time pass.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(40ms);
            tracker_tick();
        }
    }
    // The last origin given to the panel, in points; empty until the bar is placed.
    std::optional<std::pair<double, double>> origin() { return panel.record().origin; }
    // The pointer at (x, y) points from the bar's top-left, on the 2x display.
    void pointer_on_bar(double x, double y, bool left_down = false) {
        // placed_origin is in points and the reading in pixels, hence the doubling. value() throws
        // if the bar was never placed.
        const auto placed = shared().placed_origin.read().value();
        panel.set_pointer(PointerReading{(placed.x + x) * 2, (placed.y + y) * 2, left_down});
    }
};

// A freshly made panel has an empty click list, so clicks pass through it.
TEST_F(VoiceBarTest, StartUpSaysWhetherTheBarIsAPanel) {
    ::testing::internal::CaptureStdout();
    make_panel();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[bar] panel=true (shows over full-screen apps)\n");
    EXPECT_TRUE(panel.record().made);
    EXPECT_TRUE(panel.record().click_rects.empty()) << "a fresh panel takes no clicks";
}

// Showing the bar makes it active. Hiding it ends the active state but leaves it out while the
// idle bar is on. Turning the idle bar on shows the bar at once, and turning it off hides it only
// when not active.
TEST_F(VoiceBarTest, ShowHideAndTheIdleBar) {
    struct Step {
        const char* command;
        bool argument;
        bool shown;
        bool active;
    };
    const Step steps[] = {
        {"toggle_floating_pill", true, true, true},
        {"set_idle_bar_enabled", false, true, true},  // active: stays out
        {"toggle_floating_pill", false, false, false},  // the next hide hides it
        {"set_idle_bar_enabled", true, true, false},  // the idle bar comes out at once
        {"toggle_floating_pill", true, true, true},
        {"toggle_floating_pill", false, true, false},  // back to the idle bar
        {"set_idle_bar_enabled", false, false, false},
        {"toggle_floating_pill", false, false, false},
    };
    for (const auto& s : steps) {
        // The two commands take their flag under different keys, pillMode and enabled.
        ASSERT_TRUE(call(s.command, {{s.command == std::string("toggle_floating_pill") ? "pillMode" : "enabled", s.argument}}));
        EXPECT_EQ(panel.record().shown, s.shown) << s.command << " " << s.argument;
        EXPECT_EQ(shared().bar_active.load(), s.active) << s.command << " " << s.argument;
    }
    // Across every step the panel never took the focus.
    EXPECT_FALSE(panel.record().focus_taken);
    EXPECT_FALSE(shell.window("pill")->visible) << "the panel, not the shell's record, is the bar";
}

TEST_F(VoiceBarTest, TheBarGoesToTheSavedPositionElseTheDefault) {
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    // The default comes from the fixture's 2x monitor and pointer: (566, 620).
    EXPECT_EQ(origin(), std::make_pair(566.0, 620.0));
    EXPECT_EQ(shared().placed_origin.read()->x, 566);
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", false}}));

    // The file is read by load_saved_position, not on each show, so it is loaded again after
    // writing.
    std::ofstream(position_path) << "[812.5,1004.0]";
    load_saved_position();
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    EXPECT_EQ(origin(), std::make_pair(812.5, 1004.0));
    const int moves = panel.record().moves;
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    // moves counts placements, and showing an already active bar does not place it again.
    EXPECT_EQ(panel.record().moves, moves) << "already active: not placed again";

    // Each bad text leaves no saved position at all, rather than the 812.5 read before.
    for (const char* bad : {"[1, 2, 3]", R"({"x": 1, "y": 2})", "garbage", "[1e999, 1]"}) {
        std::ofstream(position_path, std::ios::trunc) << bad;
        load_saved_position();
        EXPECT_FALSE(shared().saved_bar_position.read()) << bad;
    }
}

// The panel here has no window. make_panel reports that, the commands still succeed, and nothing
// is made, shown or placed, even after thirty ticks.
TEST_F(VoiceBarTest, WithoutABarWindowNothingHappens) {
    platform::SimBarPanel windowless;
    windowless.set_window(false);
    auto h = app::handle();
    h.bar_panel = &windowless;
    app::set_handle(h);
    ::testing::internal::CaptureStdout();
    make_panel();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[bar] panel=false (no window)\n");
    for (const char* command : {"toggle_floating_pill", "set_idle_bar_enabled"})
        ASSERT_TRUE(call(command, {{"pillMode", true}, {"enabled", true}}));
    ticks(30);
    EXPECT_FALSE(windowless.record().made);
    EXPECT_FALSE(windowless.record().shown);
    EXPECT_FALSE(windowless.record().origin);
    EXPECT_FALSE(shell.window("pill")->visible);
}

// Hit rects are [x, y, width, height] arrays in the bar's points. One bad element, or more than 64
// rects, refuses the whole call, and the two rects set first stay.
TEST_F(VoiceBarTest, BadHitRectsAreRefusedWholeAndTheOldListStays) {
    ASSERT_TRUE(call("set_bar_hit_rects", {{"rects", {{0, 200, 308, 70}, {1.5, 2.5, 3, 4}}}}));
    ordered_json million = ordered_json::array();
    for (int i = 0; i < 1'000'000; ++i) million.push_back({0, 0, 1, 1});
    ordered_json too_many = ordered_json::array();
    for (int i = 0; i < 65; ++i) too_many.push_back({0, 0, 1, 1});
    // The rows cover wrong lengths, non-numbers, a non-finite number, values far outside any
    // screen, and lists that are too long.
    const ordered_json bad[] = {
        {{0, 0, 10, 10}, {1, 2, 3}},            // three numbers
        {{0, 0, 10, 10, 5}},                    // five
        {{"0", "0", "10", "10"}},               // strings
        {{0, 0, nullptr, 10}},                  // null
        {{0, 0, {10}, 10}},                     // nested
        {{0, 0, 10, true}},                     // a boolean
        {{1e300, 0, 10, 10}},                   // huge
        {{0, -2e6, 10, 10}},                    // far out
        {ordered_json::object()},               // not an array
        ordered_json::parse("[[0, 0, 1e999, 10]]", nullptr, false),  // as the page's JSON reads it
        too_many,
        million,
    };
    for (const auto& rects : bad) {
        if (rects.is_discarded()) continue;  // this JSON reader refuses 1e999 outright
        EXPECT_FALSE(call("set_bar_hit_rects", {{"rects", rects}})) << rects.dump().substr(0, 80);
        const auto kept = shared().hit_rects.read();
        // The size is asserted before the second rect is indexed.
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[1].x, 1.5);
    }
    EXPECT_FALSE(call("set_bar_hit_rects", {{"rects", "none"}}));
    // An empty list is accepted and clears the rects.
    ASSERT_TRUE(call("set_bar_hit_rects", {{"rects", ordered_json::array()}}));
    EXPECT_TRUE(shared().hit_rects.read().empty());
}

// The tracker gives the panel the hit rects while the pointer is over one of them and an empty
// list otherwise, touching the panel only when that changes. The rect {100, 200, 108, 50} spans x
// 100 to 208 and y 200 to 250 within the bar.
TEST_F(VoiceBarTest, ClicksGoThroughExceptOverHitRectsAndTheWindowIsTouchedOnlyOnChange) {
    ASSERT_TRUE(call("set_bar_hit_rects", {{"rects", {{100, 200, 108, 50}}}}));
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    pointer_on_bar(50, 50);
    ticks(5);
    EXPECT_EQ(panel.record().click_rect_changes, 0) << "outside from the start: nothing to switch";
    pointer_on_bar(100, 200);  // the corner: inside
    ticks(5);
    ASSERT_EQ(panel.record().click_rect_changes, 1);
    ASSERT_EQ(panel.record().click_rects.size(), 1u);
    EXPECT_EQ(panel.record().click_rects[0].width, 108);
    // A new list set while the pointer is inside goes to the panel on the next tick, which is the
    // second change.
    ASSERT_TRUE(call("set_bar_hit_rects", {{"rects", {{100, 200, 108, 50}, {0, 0, 10, 10}}}}));
    ticks(1);
    EXPECT_EQ(panel.record().click_rects.size(), 2u) << "new parts under the pointer take clicks at once";
    pointer_on_bar(208.5, 250);
    ticks(3);
    // Three changes: entering, the new list, and leaving at x 208.5, just past 100 + 108.
    EXPECT_EQ(panel.record().click_rect_changes, 3);
    EXPECT_TRUE(panel.record().click_rects.empty());
    pointer_on_bar(150, 220);
    ticks(1);
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", false}}));
    ticks(2);
    EXPECT_TRUE(panel.record().click_rects.empty()) << "hidden: the window ignores the mouse again";
    // The fourth change came from entering at (150, 220), the fifth from hiding.
    EXPECT_EQ(panel.record().click_rect_changes, 5);
    ASSERT_TRUE(call("set_bar_hit_rects", {{"rects", ordered_json::array()}}));
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    pointer_on_bar(150, 220);
    ticks(3);
    // With no rects the pointer is inside nothing, so nothing changes.
    EXPECT_EQ(panel.record().click_rect_changes, 5) << "no hit rects: never takes clicks";
}

// Every twelfth tick reads the front application. A front application with this program's own
// bundle id is never remembered, so the earlier one stays, and get_active_app_context answers with
// it.
TEST_F(VoiceBarTest, EveryTwelfthTickRemembersTheFrontApplicationForTheActiveContext) {
    desktop.set_front(platform::FrontApp{"Editor", "org.editor", 42, 7});
    ticks(11);
    EXPECT_FALSE(shared().remembered_app.read());
    ticks(1);
    ASSERT_TRUE(shared().remembered_app.read());
    desktop.set_front(platform::FrontApp{"Kelvo Flow", "com.tessaro.kelvoflow", 1, 2});
    ticks(12);
    EXPECT_EQ(shared().remembered_app.read()->bundle_id, "org.editor") << "never this application";
    const auto answer = test::call("get_active_app_context", ordered_json::object());
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["bundle_id"], "org.editor");
}

// tracker_next_sleep gives the time until the next tick the tracker needs. After the first tick,
// with the bar hidden and no drag, that is the refresh on the twelfth: 11 × 40 ms = 440 ms. After
// that refresh the next one is 12 ticks away, 480 ms. A shown bar or a drag needs every 40 ms
// tick.
TEST_F(VoiceBarTest, WithNothingToFollowTheTrackerSleepsToTheNextRefresh) {
    desktop.set_front(platform::FrontApp{"Editor", "org.editor", 42, 7});
    // Ticks as the thread runs them, the first at once, then each after the sleep it asks for.
    tracker_tick();
    EXPECT_EQ(tracker_next_sleep(), 440ms) << "one sleep through the idle ticks";
    clock.advance(440ms);
    tracker_tick();
    EXPECT_TRUE(shared().remembered_app.read()) << "refreshed on the twelfth tick as before";
    EXPECT_EQ(tracker_next_sleep(), 480ms);

    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    EXPECT_EQ(tracker_next_sleep(), 40ms) << "the bar is out";
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", false}}));
    ASSERT_TRUE(call("bar_drag_start", ordered_json::object()));
    EXPECT_EQ(tracker_next_sleep(), 40ms) << "a drag";
    // The drag flag is shared, so it is cleared for later tests.
    shared().drag = false;
}

// start_bar_tracker runs a real thread that sleeps on the sim clock, and the test waits until one
// more sleeper appears. The pointer reads (566 + 150) × 2 by (620 + 220) × 2 pixels, which is
// inside the rect once the bar is at its default place.
TEST_F(VoiceBarTest, TheBarComingOutWakesTheSleepingTracker) {
    ASSERT_TRUE(call("set_bar_hit_rects", {{"rects", {{100, 200, 108, 50}}}}));
    panel.set_pointer(PointerReading{(566 + 150) * 2, (620 + 220) * 2, false});  // over the default place's rect
    const int others = clock.sleepers();
    start_bar_tracker();
    while (clock.sleepers() == others) std::this_thread::yield();
    // The sim time stands still: only the wake can bring the next tick.
    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    // The woken tick finds the pointer over the rect and makes the one change.
    EXPECT_TRUE(test::eventually([&] { return panel.record().click_rect_changes == 1; }));
    // Sleepers are released before the threads are stopped, so the tracker can leave its wait.
    clock.release_all();
    threads::stop_all_for_tests();
}

// Two 1x monitors sit side by side. With the pointer at x 2500 on the right one, the idle bar goes
// to 1920 + 960 - 154 = 2726 and 1080 - 280 = 800. It is placed again only on every 25th tick, and
// only when the place has changed.
TEST_F(VoiceBarTest, TheIdleBarFollowsThePointersMonitorUntilADrag) {
    panel.set_monitors({{0, 0, 1920, 1080, 1.0, true}, {1920, 0, 1920, 1080, 1.0, false}});
    panel.set_pointer(PointerReading{2500, 500, false});
    ASSERT_TRUE(call("set_idle_bar_enabled", {{"enabled", true}}));
    EXPECT_EQ(origin(), std::make_pair(2726.0, 800.0)) << "placed where the pointer is";
    const int moves = panel.record().moves;
    ticks(25);
    EXPECT_EQ(panel.record().moves, moves) << "already there: not moved";
    panel.set_pointer(PointerReading{300, 500, false});
    ticks(24);
    EXPECT_EQ(panel.record().moves, moves) << "only every 25th tick";
    ticks(1);
    EXPECT_EQ(origin(), std::make_pair(806.0, 800.0));

    // The user drags the bar: the window moves, the file waits for the button to come up.
    ASSERT_TRUE(call("bar_drag_start", ordered_json::object()));
    panel.set_pointer(PointerReading{1000, 500, true});
    // move_by_user reports a window position in pixels with its scale; during a drag it becomes
    // the saved place.
    panel.move_by_user(1000.5, 600, 1.0);
    ticks(50);
    EXPECT_FALSE(std::filesystem::exists(position_path)) << "written once the button is up";
    EXPECT_EQ(origin(), std::make_pair(1000.5, 600.0));
    // With the button up, the next tick ends the drag and writes the file.
    panel.set_pointer(PointerReading{2500, 500, false});
    ticks(1);
    EXPECT_FALSE(shared().drag.load());
    std::ifstream in(position_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[1000.5,600.0]");
    // A saved place stops the idle bar from following the pointer.
    ticks(100);
    EXPECT_EQ(origin(), std::make_pair(1000.5, 600.0)) << "dragged: the idle bar stays put";

    // A move the window manager makes on its own is not the user's choice.
    panel.move_by_user(5, 5, 1.0);
    EXPECT_EQ(shared().saved_bar_position.read()->x, 1000.5);
    // Halved on a 2x display; an impossible place is ignored.
    ASSERT_TRUE(call("bar_drag_start", ordered_json::object()));
    // 400 / 2 = 200 and 300 / 2 = 150. The following move, with scale 0 and x 1e300, is ignored.
    panel.move_by_user(400, 300, 2.0);
    panel.move_by_user(1e300, 300, 0);
    EXPECT_EQ(shared().saved_bar_position.read()->x, 200);
    EXPECT_EQ(shared().saved_bar_position.read()->y, 150);
}

// The file's folder does not exist, so the write fails. The drag still ends, and the place is kept
// in shared memory.
TEST_F(VoiceBarTest, AFailedWriteKeepsThePositionInMemory) {
    use_position_file_for_tests((dir / "missing" / "voice-bar-position.json").string());
    ASSERT_TRUE(call("bar_drag_start", ordered_json::object()));
    panel.move_by_user(10, 20, 1.0);
    ticks(1);
    EXPECT_FALSE(shared().drag.load());
    EXPECT_EQ(shared().saved_bar_position.read()->y, 20);
}

// bar_press, bar_hold, bar_drag_start and bar_release feed the gesture engine. A press then a
// release is a tap, a hold ends with hold_end, and a drag cancels the press.
TEST_F(VoiceBarTest, TheBarsPointerReachesTheGestureEngineInOrder) {
    struct Case {
        std::vector<std::string> commands;
        std::vector<std::string> gestures;
    };
    const Case cases[] = {
        {{"bar_press", "bar_release"}, {"press", "tap"}},
        {{"bar_press", "bar_hold", "bar_release"}, {"press", "hold_start", "hold_end"}},
        {{"bar_press", "bar_drag_start", "bar_release"}, {"press", "press_cancel"}},
    };
    for (const auto& c : cases) {
        // Each case starts clean: no recording, a fresh gesture state, and two sim seconds after
        // the previous case.
        dictation::abort_recording();
        shared().gesture.update([](GestureState& g) { g = GestureState{}; });
        clock.advance(2s);  // past every guard of the last case
        // gestures_sent accumulates across cases, so only the part after before is compared.
        const auto before = gestures_sent().size();
        for (const auto& command : c.commands)
            ASSERT_TRUE(call(command, command == "bar_press" ? ordered_json{{"assistant", false}} : ordered_json::object()));
        const auto sent = gestures_sent();
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<long>(before), sent.end()), c.gestures)
            << c.commands.size();
    }
    // bar_drag_start in the last case leaves the shared drag flag set.
    shared().drag = false;
}

// While a run is processing, a press sends no gesture; it emits a cancel pill-action instead.
TEST_F(VoiceBarTest, APressWhileProcessingAsksToStopAndSendsNoGesture) {
    ASSERT_TRUE(test::call("voice_state", {{"phase", "processing"}, {"run", 4}}).ok);
    ASSERT_TRUE(call("bar_press", {{"assistant", false}}));
    EXPECT_TRUE(gestures_sent().empty());
    EXPECT_EQ(events_named("pill-action"), std::vector<ordered_json>{"cancel"});
    EXPECT_EQ(rescue::stop_checks_pending(), 1) << "the stop is checked again later";
    // Listening without a microphone is a stuck display: the same.
    ASSERT_TRUE(test::call("voice_state", {{"phase", "listening"}, {"run", 5}}).ok);
    ASSERT_TRUE(call("bar_press", {{"assistant", true}}));
    EXPECT_TRUE(gestures_sent().empty());
    EXPECT_EQ(events_named("pill-action").size(), 2u);
}

// cancel hides the bar, emits the action, and gives the focus back to the remembered application
// when this program is in front. confirm emits and activates the same way, but activates nothing
// when the main window has the focus or another application is in front. open_studio shows the
// main window. An unknown action succeeds without an event.
TEST_F(VoiceBarTest, PillActions) {
    desktop.set_front(platform::FrontApp{"Kelvo Flow", "com.tessaro.kelvoflow", 1, 2});
    shared().remembered_app.update([](auto& a) { a = AppContext{"Editor", "org.editor", ""}; });
    desktop.set_running({platform::FrontApp{"Editor", "org.editor", 42, 7}});

    ASSERT_TRUE(call("toggle_floating_pill", {{"pillMode", true}}));
    ASSERT_TRUE(call("trigger_pill_action", {{"action", "cancel"}}));
    EXPECT_FALSE(panel.record().shown);
    EXPECT_EQ(events_named("pill-action"), std::vector<ordered_json>{"cancel"});
    // The activation targets the remembered bundle id.
    ASSERT_EQ(desktop.activations().size(), 1u) << "the focus goes back to the remembered application";
    EXPECT_EQ(desktop.activations()[0].target, "org.editor");

    desktop.set_front(platform::FrontApp{"Kelvo Flow", "com.tessaro.kelvoflow", 1, 2});
    ASSERT_TRUE(call("trigger_pill_action", {{"action", "confirm"}}));
    EXPECT_EQ(events_named("pill-action").back(), "confirm");
    EXPECT_EQ(rescue::stop_checks_pending(), 1) << "the confirmation is checked again later";
    EXPECT_EQ(desktop.activations().size(), 2u);

    desktop.set_front(platform::FrontApp{"Kelvo Flow", "com.tessaro.kelvoflow", 1, 2});
    panel.set_main_window_focused(true);
    ASSERT_TRUE(call("trigger_pill_action", {{"action", "confirm"}}));
    EXPECT_EQ(desktop.activations().size(), 2u) << "the main window has the focus: it keeps it";
    panel.set_main_window_focused(false);
    desktop.set_front(platform::FrontApp{"Editor", "org.editor", 42, 7});
    ASSERT_TRUE(call("trigger_pill_action", {{"action", "confirm"}}));
    EXPECT_EQ(desktop.activations().size(), 2u) << "another application is in front: left alone";

    ASSERT_TRUE(call("trigger_pill_action", {{"action", "open_studio"}}));
    EXPECT_EQ(events_named("pill-action").back(), "open_studio");
    EXPECT_TRUE(shell.window("main")->visible);

    const auto before = events_named("pill-action").size();
    ASSERT_TRUE(call("trigger_pill_action", {{"action", "dance"}}));
    EXPECT_EQ(events_named("pill-action").size(), before);
}

// Four threads call into the bar at once, 100 rounds each.
TEST_F(VoiceBarTest, BurstsFromSeveralThreadsStayConsistent) {
    // Commands, ticks and window moves at once (ThreadSanitizer watches the shared records).
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                switch (t) {
                    // Every list holds one rect, so whichever call lands last, one rect remains.
                    case 0: call("set_bar_hit_rects", {{"rects", {{i, 0, 10, 10}}}}); break;
                    case 1: call("toggle_floating_pill", {{"pillMode", i % 2 == 0}}); break;
                    case 2: call("set_idle_bar_enabled", {{"enabled", i % 3 == 0}}); tracker_tick(); break;
                    case 3:
                        if (i % 10 == 0) call("bar_drag_start", ordered_json::object());
                        panel.move_by_user(i, i, 1.0);
                        panel.set_pointer(PointerReading{double(i * 10), 100, i % 2 == 0});
                        break;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared().hit_rects.read().size(), 1u);
    // Thread 3's drag starts leave the shared flag set.
    shared().drag = false;
}

}  // namespace
}  // namespace kelvo::voice_bar
