/*
 * Gives insertion tests a handle that holds a headless shell, a sim process runner, a stepping
 * clock and a sim desktop. The command table and the remembered-app and window records are reset
 * both before and after each test. The stepping clock moves its monotonic time forward by every
 * sleep and logs each sleep, so a test reads a sequence's waits from sleeps() without spending
 * real time. call_with_main_loop lets a command that posts work to the main thread finish, by
 * draining the shell's queue from the test thread.
 */
#pragma once
// A sim desktop installed as the application handle, with a clock whose sleeps return at
// once and are recorded, so the fixed waits of a sequence can be checked without waiting.
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "app/bridge/handlers.h"
#include "app/shared_state.h"
#include "app/command_modules.h"
#include "insertion/target_windows.h"
#include "platform/sim/sim_desktop.h"
#include "../test_support.h"

namespace kelvo::test {

class SteppingClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override {
        std::lock_guard lock(mutex_);
        return mono_;
    }
    std::chrono::system_clock::time_point wall_now() override {
        std::lock_guard lock(mutex_);
        // Wall time moves with monotonic time: it is wall_ plus all that mono_ has gained since
        // its epoch. Since mono_ starts 1 h in, wall time starts 1 h past construction, and a 500
        // ms sleep then advances both clocks by 500 ms.
        return wall_ + (mono_ - std::chrono::steady_clock::time_point{});
    }
    void sleep_for(std::chrono::nanoseconds d) override {
        std::lock_guard lock(mutex_);
        // Time jumps by the requested amount instead of waiting. The log truncates each sleep to
        // whole milliseconds, but mono_ keeps the full duration.
        mono_ += d;
        sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    }
    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        sleeps_.clear();
    }

private:
    std::mutex mutex_;
    // Monotonic time starts one hour past its epoch.
    std::chrono::steady_clock::time_point mono_{std::chrono::hours(1)};
    std::chrono::system_clock::time_point wall_{std::chrono::system_clock::now()};
    std::vector<std::chrono::milliseconds> sleeps_;
};

struct DesktopApp : ::testing::Test {
    platform::HeadlessShell shell{config::window_states()};
    SteppingClock clock;
    platform::SimProcessRunner processes;
    platform::SimDesktop desktop{clock};

    static platform::FrontApp notes() { return {"Notes", "com.apple.Notes", 501}; }
    static platform::FrontApp mail() { return {"Mail", "com.apple.mail", 502}; }
    static platform::FrontApp ourselves() { return {"Kelvo Flow", "com.tessaro.kelvoflow", 900}; }

    void SetUp() override {
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
        shared().remembered_app.update([](auto& r) { r.reset(); });
        insertion::forget_windows();
        app::Handle h{&shell, &processes, &clock};
        h.desktop = desktop.desktop();
        app::set_handle(h);
    }
    void TearDown() override {
        // Empties the handle so a later test cannot reach this test's desktop, shell or clock.
        app::set_handle({});
        bridge::clear_handlers_for_tests();
        shared().remembered_app.update([](auto& r) { r.reset(); });
        insertion::forget_windows();
    }

    // A call whose body waits for the main thread: the test thread plays the main loop meanwhile.
    bridge::Answer call_with_main_loop(const std::string& name, const nlohmann::json& args) {
        auto promise = std::make_shared<std::promise<bridge::Answer>>();
        auto future = promise->get_future();
        bridge::invoke({}, name, args, [promise](const bridge::Answer& a) { promise->set_value(a); });
        while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) shell.drain_main_queue();
        return future.get();
    }
};

}  // namespace kelvo::test
