// The `/sim` ops of the sim bar window: what they script, and bad requests that change nothing.
#include <gtest/gtest.h>

#include "platform/sim/sim_bar_panel_control.h"

namespace kelvo::platform {
namespace {

using nlohmann::json;

// The pointer is echoed back with its numbers as doubles, so 20 comes back as 20.0; a request of
// {"none": true} clears the pointer to null.
TEST(SimBarPanelControl, ScriptsThePointerMonitorsAndMoves) {
    SimBarPanel panel;
    auto reply = script_sim_pointer(&panel, {{"x", 10.5}, {"y", 20}, {"left_down", true}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["pointer"], (json{{"x", 10.5}, {"y", 20.0}, {"left_down", true}}));
    EXPECT_TRUE(script_sim_pointer(&panel, {{"none", true}}).value["pointer"].is_null());

    reply = script_sim_monitors(&panel, {{"monitors", {{{"width", 2880}, {"height", 1800}, {"scale", 2}, {"primary", true}}}}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(panel.monitors().at(0).scale, 2);

    std::vector<double> moves;
    // make_panel takes a callback that receives x, y and scale for each user move; the lambda
    // keeps the last call.
    ASSERT_TRUE(panel.make_panel([&](double x, double y, double s) { moves = {x, y, s}; }));
    reply = script_sim_panel(&panel, {{"user_move", {{"x", 400}, {"y", 300}, {"scale", 2}}}, {"main_focused", true}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(moves, (std::vector<double>{400, 300, 2}));
    // The expected origin is the move divided by its scale: 400 / 2 = 200 and 300 / 2 = 150.
    EXPECT_EQ(reply.value["origin"], (json{200.0, 150.0}));
    EXPECT_TRUE(panel.main_window_focused());
    EXPECT_FALSE(reply.value["focus_taken"].get<bool>());
}

TEST(SimBarPanelControl, BadRequestsChangeNothing) {
    SimBarPanel panel;
    const auto pointer = panel.pointer();
    const auto monitors = panel.monitors().size();
    // Each entry pairs an op with a request it must refuse: wrong types, a number as large as
    // 1e300, a zero width, a missing height, a monitor that is not an object, and 17 monitors.
    // After each refusal, the pointer's x, the monitor count and the focus must still match the
    // fresh panel.
    const std::pair<SimReply (*)(SimBarPanel*, const json&), json> bad[] = {
        {script_sim_pointer, {{"x", "ten"}}},
        {script_sim_pointer, {{"x", 1e300}}},
        {script_sim_pointer, {{"left_down", 1}}},
        {script_sim_monitors, {{"monitors", "one"}}},
        {script_sim_monitors, {{"monitors", {{{"width", 0}, {"height", 10}}}}}},
        {script_sim_monitors, {{"monitors", {{{"width", 10}}}}}},
        {script_sim_monitors, {{"monitors", {{{"width", 10}, {"height", 10}, {"primary", "yes"}}}}}},
        {script_sim_monitors, {{"monitors", json::array({1})}}},
        {script_sim_monitors, {{"monitors", json(std::vector<json>(17, {{"width", 1}, {"height", 1}}))}}},
        {script_sim_panel, {{"user_move", {{"x", 1}}}}},
        {script_sim_panel, {{"main_focused", "no"}}},
    };
    for (const auto& [op, request] : bad) {
        EXPECT_FALSE(op(&panel, request).ok) << request.dump();
        // The pointer is dereferenced, so this test relies on a fresh panel already having one.
        EXPECT_EQ(panel.pointer()->x, pointer->x);
        EXPECT_EQ(panel.monitors().size(), monitors);
        EXPECT_FALSE(panel.main_window_focused());
    }
    // A null panel gives a refusal, not a crash.
    EXPECT_FALSE(script_sim_pointer(nullptr, json::object()).ok);
}

}  // namespace
}  // namespace kelvo::platform
