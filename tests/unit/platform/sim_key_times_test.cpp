// The sim reports when the dictation key changed and when a paste key was posted, on one clock,
// so a run over `/sim` can time a release to its paste.
#include <gtest/gtest.h>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_desktop_control.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_keys_control.h"

namespace kelvo::platform {
namespace {

using std::chrono::milliseconds;

TEST(SimKeyTimes, AReleaseAndThePasteAfterItCarryTheClocksTimes) {
    SimClock clock;
    SimKeys keys(clock);
    SimDesktop desktop(clock);
    desktop.set_front(FrontApp{"Editor", "org.example.editor", 42, 7});

    auto before = script_sim_keys(&keys, nlohmann::json::object());
    ASSERT_TRUE(before.ok);
    EXPECT_TRUE(before.value["last_change"].is_null());  // nobody listens yet

    ASSERT_FALSE(keys.start("Control_R", [](const KeyChange&) {}));
    const double start = sim_clock_ms(clock.monotonic_now());
    ASSERT_TRUE(keys.deliver(KeyInput::dictation_key, true));
    clock.advance(milliseconds(400));
    ASSERT_TRUE(keys.deliver(KeyInput::dictation_key, false));
    clock.advance(milliseconds(120));
    ASSERT_TRUE(desktop.post_paste_key(true, std::nullopt));

    const auto status = script_sim_keys(&keys, nlohmann::json::object());
    ASSERT_TRUE(status.ok);
    const auto& last = status.value["last_change"];
    EXPECT_EQ(last["key"], "dictation");
    EXPECT_EQ(last["down"], false);
    EXPECT_DOUBLE_EQ(last["at_ms"].get<double>() - start, 400.0);

    const auto posted = sim_desktop_op(desktop, "keystrokes", nlohmann::json::object());
    ASSERT_TRUE(posted && posted->ok);
    ASSERT_EQ(posted->value["keys"].size(), 1u);
    EXPECT_DOUBLE_EQ(posted->value["keys"][0]["at_ms"].get<double>() - last["at_ms"].get<double>(), 120.0);
}

}  // namespace
}  // namespace kelvo::platform
