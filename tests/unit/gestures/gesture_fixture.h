/*
 * Builds a sim process for gesture tests. SetUp keeps the handle SimApp made but swaps in the sim
 * desktop, keys, tray and microphone, installs every command, and resets the voice, gesture and
 * remembered-app records plus the rescue and key-tracker state. Only then does it start the sim
 * keys with gestures::on_key_change as their callback. TearDown aborts any recording and releases
 * every clock sleeper, then waits for session workers and stop checks to drain so no thread
 * outlives the test. Tests read what the page heard through events_named and gestures_sent, and
 * move time with advance_and_tick.
 */
#pragma once
// A sim process for the gesture engine and the rescue: headless windows, the sim clock, sim keys,
// a sim tray and a sim microphone in the handle, fresh shared records, the commands installed.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bridge/handlers.h"
#include "app/command_modules.h"
#include "app/shared_state.h"
#include "dictation/session.h"
#include "dictation/workers.h"
#include "gestures/gestures.h"
#include "platform/sim/sim_audio_input.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_tray.h"
#include "rescue/rescue.h"
#include "rescue/system_watch.h"
#include "tests/unit/test_support.h"

namespace kelvo::test {

// Polls for a condition another thread brings about; gives up after a generous deadline.
template <class F>
bool eventually(F condition, std::chrono::seconds deadline = std::chrono::seconds(30)) {
    // The deadline runs on the real steady clock, not the sim clock, so a condition that waits on
    // sim time fails after 30 s instead of hanging; yield lets other threads run between polls.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

struct GestureApp : SimApp {
    platform::SimKeys keys{clock};
    platform::SimTray tray;
    platform::SimDesktop desktop{clock};
    platform::SimAudioInput mic;

    void SetUp() override {
        SimApp::SetUp();
        // Starts from the handle SimApp::SetUp installed and replaces only the desktop, key watch,
        // tray and audio input.
        auto h = app::handle();
        h.desktop = desktop.desktop();
        h.desktop.key_watch = &keys;
        h.tray = &tray;
        h.audio_input = &mic;
        app::set_handle(h);
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
        shared().voice.update([](VoiceState& v) { v = VoiceState{}; });
        shared().gesture.update([](GestureState& g) { g = GestureState{}; });
        shared().remembered_app.update([](auto& a) { a.reset(); });
        rescue::forget_system_status_for_tests();
        gestures::reset_key_tracker_for_tests();
        // The assertion needs start to return a false value. Starting the keys last means no key
        // change can reach on_key_change before the records above are reset.
        ASSERT_FALSE(keys.start("Control_R", gestures::on_key_change));
    }
    void TearDown() override {
        dictation::abort_recording();
        // Releasing the clock's sleepers wakes workers that are blocked in sim sleeps so they can
        // exit; without it the eventually checks below would wait out their deadline.
        clock.release_all();
        EXPECT_TRUE(eventually([] { return dictation::session_workers() == 0; }));
        EXPECT_TRUE(eventually([] { return rescue::stop_checks_pending() == 0; }));
        SimApp::TearDown();
    }

    // Payloads as sent, members in their order.
    std::vector<nlohmann::ordered_json> events_named(const std::string& name, const std::string& target = "") {
        std::vector<nlohmann::ordered_json> found;
        // An empty target matches events sent to any target.
        for (const auto& e : shell.delivered_events())
            if (e.name == name && (target.empty() || e.target == target))
                found.push_back(nlohmann::ordered_json::parse(e.payload_json));
        return found;
    }
    std::vector<std::string> gestures_sent() {
        std::vector<std::string> names;
        for (const auto& g : events_named("voice-gesture")) names.push_back(g["name"].get<std::string>());
        return names;
    }
    void advance_and_tick(std::chrono::milliseconds by) {
        clock.advance(by);
        // Ticks after the advance, so the tick sees the new time, as the hold-tick thread does
        // after a poll period.
        gestures::on_poll_tick();
    }
};

}  // namespace kelvo::test
