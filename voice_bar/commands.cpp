/*
 * Registers the Voice Bar's bridge commands. Each handler reads and checks its JSON arguments,
 * answers a bad argument with the reading's error, and otherwise passes the values to the bar, the
 * gesture code, the rescue voice state or the shared state. Handlers marked at_once only set
 * shared values or show and hide the bar. Those that press, release or give the focus back run
 * blocking. A drag start raises the shared drag flag that the tracker clears when the button is
 * up, and the rectangles stored here are the parts where the tracker stops clicks going through.
 */
#include "voice_bar/commands.h"

#include <cmath>
#include <string>

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "app/events.h"
#include "app/handle.h"
#include "gestures/gestures.h"
#include "rescue/rescue.h"
#include "voice_bar/bar.h"
#include "voice_bar/bar_geometry.h"
#include "voice_bar/bar_tracker.h"

namespace kelvo::voice_bar {
namespace {

using bridge::Answer;
using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using bridge::RunMode;
using nlohmann::ordered_json;

// The page's bar has a handful of buttons; more than this is not a bar.
constexpr std::size_t max_hit_rects = 64;

// Either rects or a non-empty error. Every error path returns empty rects, so the caller tests
// only error.
struct RectsReading {
    std::vector<Rect> rects;
    std::string error;
};

// The table has checked the shape ([x, y, width, height] number arrays); here the values.
RectsReading read_hit_rects(const ordered_json& args) {
    const auto it = args.find("rects");
    // A missing or non-array rects fails. An empty array passes and stores no rectangles, so
    // clicks go through the whole bar.
    if (it == args.end() || !it->is_array()) return {{}, "bad_request: set_bar_hit_rects needs the argument rects"};
    const auto& list = *it;
    // The count is checked before any item is read, so an oversized list is refused without
    // walking it.
    if (list.size() > max_hit_rects)
        return {{}, "bad_request: set_bar_hit_rects: at most " + std::to_string(max_hit_rects) + " rectangles"};
    RectsReading out;
    for (const auto& item : list) {
        if (!item.is_array() || item.size() != 4) return {{}, "bad_request: set_bar_hit_rects: each rectangle is [x, y, width, height]"};
        double v[4];
        for (int i = 0; i < 4; ++i) {
            if (!item[i].is_number())
                return {{}, "bad_request: set_bar_hit_rects: each rectangle is [x, y, width, height]"};
            v[i] = item[i].get<double>();
            // Width and height get the same test as x and y: finite and no larger in magnitude
            // than bar_coordinate_limit. No other relation between the four is checked.
            if (!std::isfinite(v[i]) || std::fabs(v[i]) > bar_coordinate_limit)
                return {{}, "bad_request: set_bar_hit_rects: a coordinate is out of range"};
        }
        out.rects.push_back({v[0], v[1], v[2], v[3]});
    }
    return out;
}

// Processing, or listening while no recording is active, means a run is under way, so the press
// becomes a stop request. Any other phase, including listening while recording, goes to the
// gesture code as a press from another source, aimed at the remembered application.
void bar_press(bool assistant) {
    const auto voice = rescue::read_voice();
    if (voice.phase == rescue::Phase::processing ||
        (voice.phase == rescue::Phase::listening && !shared().recording_active.load())) {
        rescue::stop_request("bar");
        return;
    }
    gestures::press(assistant, gestures::Source::other, shared().remembered_app.read());
}

// An unknown action does nothing, and the handler still answers ok. Confirm arms the stop watchdog
// with the phase and run read just after the event is emitted.
void pill_action(const std::string& action) {
    if (action == "cancel") {
        hide_bar();
        rescue::stop_request("cancel");
        give_focus_back();
    } else if (action == "confirm") {
        events::emit("pill-action", "confirm");
        const auto voice = rescue::read_voice();
        rescue::arm_stop_watchdog(voice.phase, voice.run, "confirm");
        give_focus_back();
    } else if (action == "open_studio") {
        // Without a shell no window is shown, but the event is still emitted.
        if (auto* shell = app::handle().shell) shell->show_window("main");
        events::emit("pill-action", "open_studio");
    }
}

}  // namespace

void install_commands() {
    bridge::register_handler("bar_press", RunMode::blocking, [](const CallContext&, const ordered_json& args) -> Answer {
        auto assistant = bridge::required_bool(args, "assistant");
        if (!assistant.ok()) return fail(assistant.error);
        bar_press(assistant.value);
        return ok();
    });
    bridge::register_handler("bar_hold", RunMode::blocking, [](const CallContext&, const ordered_json&) {
        gestures::hold_tick(false, true);
        return ok();
    });
    bridge::register_handler("bar_release", RunMode::blocking, [](const CallContext&, const ordered_json&) {
        gestures::release(false, gestures::Source::other);
        return ok();
    });
    // The gesture lock is only ever held briefly (nothing under it waits), so the window thread may take it.
    bridge::register_handler("bar_drag_start", RunMode::at_once, [](const CallContext&, const ordered_json&) {
        // The flag is set before the wake, so the tick the wake brings finds the drag and follows
        // it instead of sleeping idle.
        shared().drag = true;
        wake_bar_tracker();
        gestures::key_during_press();
        return ok();
    });
    bridge::register_handler("set_bar_hit_rects", RunMode::at_once, [](const CallContext&, const ordered_json& args) -> Answer {
        auto reading = read_hit_rects(args);
        if (!reading.error.empty()) return fail(reading.error);
        // The stored list is replaced whole, never appended to. A later call drops every earlier
        // rectangle.
        shared().hit_rects.update([&](std::vector<Rect>& rects) { rects = std::move(reading.rects); });
        return ok();
    });
    bridge::register_handler("toggle_floating_pill", RunMode::at_once, [](const CallContext&, const ordered_json& args) -> Answer {
        auto mode = bridge::required_bool(args, "pillMode");
        if (!mode.ok()) return fail(mode.error);
        if (mode.value) show_bar();
        else hide_bar();
        return ok();
    });
    bridge::register_handler("set_idle_bar_enabled", RunMode::at_once, [](const CallContext&, const ordered_json& args) -> Answer {
        auto enabled = bridge::required_bool(args, "enabled");
        if (!enabled.ok()) return fail(enabled.error);
        set_idle_bar(enabled.value);
        return ok();
    });
    // Giving the focus back asks the desktop who is in front: on a worker.
    bridge::register_handler("trigger_pill_action", RunMode::blocking, [](const CallContext&, const ordered_json& args) -> Answer {
        auto action = bridge::required_string(args, "action");
        if (!action.ok()) return fail(action.error);
        pill_action(action.value);
        return ok();
    });
}

}  // namespace kelvo::voice_bar
