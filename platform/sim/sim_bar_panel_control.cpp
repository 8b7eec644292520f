/*
 * Turns /sim JSON requests into scripting calls on a SimBarPanel and answers each with a JSON
 * snapshot of the panel's record, monitors and pointer. Every handler first refuses a null panel
 * and then checks each member it reads. Coordinates must be finite numbers no larger than 1000000
 * in size. A bad member fails the whole request.
 */
#include "platform/sim/sim_bar_panel_control.h"

#include <cmath>

namespace kelvo::platform {
namespace {

constexpr std::size_t sim_max_monitors = 16;
constexpr double sim_max_coordinate = 1'000'000;

// A member that must be a finite number within the limit; `fallback` when absent.
std::optional<double> sim_coordinate(const nlohmann::json& request, const char* key, std::optional<double> fallback) {
    auto it = request.find(key);
    if (it == request.end()) return fallback;
    if (!it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // Infinity, NaN and values such as 2e6 or -1e7 are rejected. An absent key gives the fallback,
    // but a present bad one never does, and a nullopt fallback makes the key required.
    if (!std::isfinite(v) || std::fabs(v) > sim_max_coordinate) return std::nullopt;
    return v;
}

nlohmann::json sim_panel_status(SimBarPanel& panel) {
    const auto r = panel.record();
    nlohmann::json rects = nlohmann::json::array();
    // Each rectangle goes out as a four-number array of x, y, width, height, not as an object.
    for (const auto& c : r.click_rects) rects.push_back({c.x, c.y, c.width, c.height});
    nlohmann::json monitors = nlohmann::json::array();
    for (const auto& m : panel.monitors())
        monitors.push_back({{"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height}, {"scale", m.scale},
                            {"primary", m.primary}});
    const auto pointer = panel.pointer();
    return {{"made", r.made},
            {"shown", r.shown},
            {"origin", r.origin ? nlohmann::json{r.origin->first, r.origin->second} : nlohmann::json(nullptr)},
            {"click_rects", rects},
            {"focus_taken", r.focus_taken},
            {"pointer", pointer ? nlohmann::json{{"x", pointer->x}, {"y", pointer->y}, {"left_down", pointer->left_down}}
                                : nlohmann::json(nullptr)},
            {"monitors", monitors}};
}

}  // namespace

SimReply script_sim_pointer(SimBarPanel* panel, const nlohmann::json& request) {
    if (!panel) return sim_fail("not_available: no sim bar window");
    // none set to true clears the pointer and ignores every other member.
    if (request.value("none", false) == true) {
        panel->set_pointer(std::nullopt);
        return sim_ok(sim_panel_status(*panel));
    }
    // Members left out keep their current value. With the pointer at 720, 450 and only x 100
    // given, the new pointer is 100, 450 with the button unchanged. With no pointer at all, a
    // value-initialised PointerReading supplies the defaults.
    const auto current = panel->pointer().value_or(PointerReading{});
    const auto x = sim_coordinate(request, "x", current.x);
    const auto y = sim_coordinate(request, "y", current.y);
    if (!x || !y) return sim_fail("bad_request: x and y must be numbers within 1000000");
    bool left = current.left_down;
    if (auto it = request.find("left_down"); it != request.end()) {
        if (!it->is_boolean()) return sim_fail("bad_request: left_down must be true or false");
        left = it->get<bool>();
    }
    panel->set_pointer(PointerReading{*x, *y, left});
    return sim_ok(sim_panel_status(*panel));
}

SimReply script_sim_monitors(SimBarPanel* panel, const nlohmann::json& request) {
    if (!panel) return sim_fail("not_available: no sim bar window");
    // Without a monitors member nothing changes and the reply just reports the current state. An
    // empty array is accepted and leaves no monitors. The list is built in full before
    // set_monitors, so one bad entry leaves the old monitors in place.
    if (auto it = request.find("monitors"); it != request.end()) {
        if (!it->is_array() || it->size() > sim_max_monitors)
            return sim_fail("bad_request: monitors must be an array of at most 16 monitors");
        std::vector<Monitor> monitors;
        for (const auto& m : *it) {
            if (!m.is_object()) return sim_fail("bad_request: a monitor must be an object");
            const auto x = sim_coordinate(m, "x", 0.0), y = sim_coordinate(m, "y", 0.0);
            const auto w = sim_coordinate(m, "width", std::nullopt), h = sim_coordinate(m, "height", std::nullopt);
            // x, y and scale default to 0, and scale may be 0 or negative. Only width and height
            // must be above 0.
            const auto scale = sim_coordinate(m, "scale", 0.0);
            if (!x || !y || !w || !h || !scale || *w <= 0 || *h <= 0)
                return sim_fail("bad_request: a monitor needs a width and a height above 0 and numbers within 1000000");
            auto primary = m.find("primary");
            if (primary != m.end() && !primary->is_boolean()) return sim_fail("bad_request: primary must be true or false");
            // primary is false when absent, and nothing stops several monitors from being primary.
            monitors.push_back({*x, *y, *w, *h, *scale, primary != m.end() && primary->get<bool>()});
        }
        panel->set_monitors(std::move(monitors));
    }
    return sim_ok(sim_panel_status(*panel));
}

SimReply script_sim_panel(SimBarPanel* panel, const nlohmann::json& request) {
    if (!panel) return sim_fail("not_available: no sim bar window");
    if (auto it = request.find("main_focused"); it != request.end()) {
        if (!it->is_boolean()) return sim_fail("bad_request: main_focused must be true or false");
        panel->set_main_window_focused(it->get<bool>());
    }
    // main_focused is already applied by the time a bad user_move is rejected here.
    if (auto it = request.find("user_move"); it != request.end()) {
        if (!it->is_object()) return sim_fail("bad_request: user_move must be {x, y, scale}");
        const auto x = sim_coordinate(*it, "x", std::nullopt), y = sim_coordinate(*it, "y", std::nullopt);
        // The scale defaults to 1. A scale of 0 or less passes here, and move_by_user then treats
        // it as 1.
        const auto scale = sim_coordinate(*it, "scale", 1.0);
        if (!x || !y || !scale) return sim_fail("bad_request: user_move needs numbers x and y within 1000000");
        panel->move_by_user(*x, *y, *scale);
    }
    return sim_ok(sim_panel_status(*panel));
}

}  // namespace kelvo::platform
