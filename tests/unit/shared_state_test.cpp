// The rule for a record whose holder crashed: readers see the idle value,
// writers skip their update, and the process goes on.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "app/threads.h"
#include "platform/linux/system_clock.h"
#include "test_support.h"

namespace kelvo {
namespace {

TEST(Guarded, AWorkerThatThrowsWhileHoldingTheLockBreaksOnlyThatRecord) {
    Guarded<VoiceState> voice;
    Guarded<std::vector<Rect>> rects;
    voice.update([](VoiceState& v) {
        v.phase = "listening";
        v.run = 7;
    });
    rects.update([](auto& r) { r.push_back({1, 2, 3, 4}); });

    std::thread worker([&] {
        try {
            voice.update([](VoiceState& v) {
                v.phase = "processing";
                throw std::runtime_error("crash while holding the voice lock");
            });
        } catch (const std::exception&) {
            // the worker's own top level
        }
    });
    worker.join();

    EXPECT_TRUE(voice.broken());
    EXPECT_EQ(voice.read().phase, "idle");  // the idle value, not the half-written one
    EXPECT_EQ(voice.read().run, 0u);
    bool ran = false;
    EXPECT_FALSE(voice.update([&](VoiceState&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(voice.inspect([](const VoiceState& v) { return v.phase; }), "idle");

    // Other records are untouched, and the lock is free again.
    EXPECT_FALSE(rects.broken());
    EXPECT_EQ(rects.read().size(), 1u);
    EXPECT_TRUE(rects.try_update([](auto& r) { r.clear(); }));
}

TEST(Guarded, TryUpdateGivesUpWhileAnotherThreadHoldsTheLock) {
    Guarded<GestureState> gesture;
    std::promise<void> holding, release;
    std::thread holder([&] {
        gesture.update([&](GestureState&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    EXPECT_FALSE(gesture.try_update([](GestureState& g) { g.hold_started = true; }));
    release.set_value();
    holder.join();
    EXPECT_TRUE(gesture.try_update([](GestureState& g) { g.hold_started = true; }));
    EXPECT_TRUE(gesture.read().hold_started);
}

TEST(SharedState, OneInstanceWithIdleValues) {
    auto& s = shared();
    EXPECT_EQ(&s, &shared());
    EXPECT_EQ(s.voice.read().phase, "idle");
    EXPECT_FALSE(s.remembered_app.read().has_value());
    EXPECT_FALSE(s.recording_active.load());
}

struct LongRunningThreads : test::SimApp {
    // Lives as long as the fixture: once the clock is released at tear-down, the loop ticks on
    // until it is stopped, after the test body's own variables are gone.
    std::atomic<int> ticks{0};

    void TearDown() override {
        clock.release_all();
        threads::stop_all_for_tests();
        SimApp::TearDown();
    }
};

TEST_F(LongRunningThreads, ATickThatThrowsDoesNotEndTheLoopOrTheProcess) {
    ::testing::internal::CaptureStdout();
    threads::start_long_running("watchdog", std::chrono::milliseconds(500), clock, [&] {
        if (++ticks == 1) throw std::runtime_error("first tick fails");
    });
    // Each advance lets exactly one more tick through.
    for (int expected = 1; expected <= 3; ++expected) {
        while (clock.sleepers() == 0 || ticks.load() < expected) std::this_thread::yield();
        clock.advance(std::chrono::milliseconds(500));
    }
    while (ticks.load() < 4) std::this_thread::yield();
    EXPECT_EQ(ticks.load(), 4);
    auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("watchdog failed: first tick fails"), std::string::npos);
    ASSERT_EQ(threads::long_running().size(), 1u);
    EXPECT_EQ(threads::long_running()[0].name, "watchdog");
    EXPECT_EQ(threads::long_running()[0].period, std::chrono::milliseconds(500));
}

TEST_F(LongRunningThreads, AWakeCutsTheSleepShortAndOneDuringATickCutsTheNextOne) {
    std::atomic<bool> woken{false};
    std::atomic<bool> wake_during_tick{false};
    threads::start_long_running(
        "tracker", std::chrono::milliseconds(40), clock,
        [&] {
            ++ticks;
            if (wake_during_tick.exchange(false)) woken = true;
        },
        [] { return std::chrono::hours(1); }, &woken);
    // The sim time never moves here: every tick after the first comes from a wake.
    while (clock.sleepers() == 0 || ticks.load() < 1) std::this_thread::yield();
    woken = true;
    clock.wake_sleepers();
    while (clock.sleepers() == 0 || ticks.load() < 2) std::this_thread::yield();
    // The third tick asks for a wake of its own, before its sleep starts: that sleep ends at once.
    wake_during_tick = true;
    woken = true;
    clock.wake_sleepers();
    while (ticks.load() < 4) std::this_thread::yield();
    while (clock.sleepers() == 0) std::this_thread::yield();
    EXPECT_EQ(ticks.load(), 4) << "with no wake left the loop sleeps";
}

TEST(SystemClock, AWakeEndsALongSleepAndAFlagAlreadySetSkipsIt) {
    platform::SystemClock clock;
    std::atomic<bool> cut_short{true};
    clock.sleep_unless(std::chrono::hours(1), cut_short);  // returns: already set
    cut_short = false;
    std::thread waker([&] {
        std::this_thread::yield();
        cut_short = true;
        clock.wake_sleepers();
    });
    clock.sleep_unless(std::chrono::hours(1), cut_short);
    waker.join();
    EXPECT_TRUE(cut_short.load());
}

}  // namespace
}  // namespace kelvo
