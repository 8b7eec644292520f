/*
 * Runs the bar's periodic tick on a long-running thread. Each tick first finishes a drag and saves
 * its position. It turns the panel's click rectangles on while the pointer is over the page's hit
 * rects and off when it leaves. Every refresh_every ticks it refreshes the remembered front app,
 * and every placement_every ticks it re-places the idle bar. tracker_next_sleep keeps the full
 * rate while there is something to follow; otherwise it sleeps until the next refresh tick and
 * advances the counter to match. Tick and sleep share TrackerState under one mutex, and
 * wake_bar_tracker cuts a sleep short.
 */
#include "voice_bar/bar_tracker.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

#include "app/handle.h"
#include "app/threads.h"
#include "insertion/app_context.h"
#include "voice_bar/bar.h"
#include "voice_bar/bar_geometry.h"
#include "voice_bar/position_file.h"

namespace kelvo::voice_bar {
namespace {

struct TrackerState {
    // Also counts ticks skipped by a long sleep, so the modulo schedules stay aligned.
    std::uint64_t ticks = 0;
    // Whether the pointer was on a hit rect at the last tick; the click rects are resent only when
    // this flips or the rects differ.
    bool inside = false;
    std::vector<Rect> applied;  // the rectangles the window takes clicks in
};

std::mutex tracker_state_mutex;
TrackerState tracker_state;
std::atomic<bool> tracker_woken{false};

void refresh_remembered_app() {
    if (auto* apps = app::handle().desktop.apps) insertion::remember_front_app(*apps);
}

std::vector<platform::PanelRect> panel_rects(const std::vector<Rect>& rects) {
    std::vector<platform::PanelRect> out;
    out.reserve(rects.size());
    for (const auto& r : rects) out.push_back({r.x, r.y, r.width, r.height});
    return out;
}

bool same_rects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height)
            return false;
    return true;
}

// True when the tick ends here (a drag is on, or just ended).
bool follow_drag(platform::BarPanel& panel) {
    if (!shared().drag.load()) return false;
    const auto pointer = panel.pointer();
    // A held left button keeps the drag going; a missing reading counts as released.
    if (pointer && pointer->left_down) return true;
    // The drag has ended: this tick still stops here after saving the position, if there is one.
    shared().drag = false;
    if (const auto saved = shared().saved_bar_position.read()) {
        const std::string path = position_file();
        // A write that fails leaves the position in memory for this run.
        if (!path.empty()) (void)write_position_file(path, *saved);
    }
    return true;
}

void follow_pointer(TrackerState& state, platform::BarPanel& panel, const std::optional<Point>& pointer) {
    const bool out = shared().bar_active.load() || shared().idle_bar.load();
    const auto placed = shared().placed_origin.read();
    if (out && placed) {
        const auto rects = shared().hit_rects.read();
        // Hit rects are relative to the window's top-left, so the pointer is taken relative to the
        // placed origin. Example: placed at (566,620) with the pointer at (600,700), the test uses
        // (34,80).
        const bool inside = pointer && inside_any(rects, pointer->x - placed->x, pointer->y - placed->y);
        if (inside != state.inside) {
            // An empty list when leaving lets clicks pass through the whole window.
            state.applied = inside ? rects : std::vector<Rect>{};
            panel.set_click_rects(panel_rects(state.applied));
            state.inside = inside;
            // Records the front app on entry, so give_focus_back knows where to return after a
            // click.
            if (inside) refresh_remembered_app();
        } else if (inside && !same_rects(rects, state.applied)) {
            // The page changed its clickable parts under the pointer.
            state.applied = rects;
            panel.set_click_rects(panel_rects(state.applied));
        }
    } else if (state.inside) {
        state.applied.clear();
        panel.set_click_rects({});
        state.inside = false;
    }
}

void place_idle_bar(const TrackerState& state, platform::BarPanel& panel, const TrackerParams& params,
                    const std::vector<platform::Monitor>& monitors, const std::optional<Point>& pointer) {
    // Only the idle display is moved, never during activity or while the pointer is over the bar.
    if (!shared().idle_bar.load() || shared().bar_active.load() || state.inside) return;
    // A saved position is the user's choice, so the idle bar is not moved from it.
    if (shared().saved_bar_position.read()) return;
    const auto target = default_position(monitors, pointer.value_or(Point{}));
    if (!target) return;
    const auto placed = shared().placed_origin.read();
    // Within the tolerance nothing moves, so small floating differences do not cause repeated
    // moves.
    if (placed && std::fabs(placed->x - target->x) <= params.placement_tolerance &&
        std::fabs(placed->y - target->y) <= params.placement_tolerance)
        return;
    panel.move_to(target->x, target->y);
    shared().placed_origin.update([&](std::optional<Point>& slot) { slot = target; });
}

}  // namespace

TrackerParams tracker_parameters() { return {}; }

void tracker_tick() {
    const auto params = tracker_parameters();
    std::lock_guard lock(tracker_state_mutex);
    TrackerState& state = tracker_state;
    const std::uint64_t tick = ++state.ticks;
    auto* panel = made_panel();
    // A drag takes the whole tick: no click rects, refresh or placement.
    if (panel && follow_drag(*panel)) return;  // dragging: nothing else this tick
    const bool placing = panel && tick % params.placement_every == 0;
    const bool out = shared().bar_active.load() || shared().idle_bar.load();
    std::vector<platform::Monitor> monitors;
    std::optional<Point> pointer;
    // The pointer is read only while there is something to follow.
    if (panel && (out || state.inside)) {
        monitors = panel->monitors();
        if (const auto reading = panel->pointer()) pointer = pointer_points(*reading, monitors);
        follow_pointer(state, *panel, pointer);
    }
    if (tick % params.refresh_every == 0) refresh_remembered_app();
    // out with a panel means the block above ran, so monitors and pointer are current.
    if (placing && out) place_idle_bar(state, *panel, params, monitors, pointer);
}

std::chrono::milliseconds tracker_next_sleep() {
    const auto params = tracker_parameters();
    std::lock_guard lock(tracker_state_mutex);
    TrackerState& state = tracker_state;
    const bool out = shared().bar_active.load() || shared().idle_bar.load();
    // Full rate while a made panel has a bar out, the pointer inside, or a drag going.
    if (made_panel() && (out || state.inside || shared().drag.load())) return params.period;
    // Example: refresh_every 10 and ticks 23 give left = 7; ticks becomes 29 and the sleep is 7
    // periods, so the next tick is 30, a refresh tick.
    const std::uint64_t left = params.refresh_every - state.ticks % params.refresh_every;
    state.ticks += left - 1;
    return params.period * static_cast<int>(left);
}

void wake_bar_tracker() {
    // Sets the flag handed to start_long_running, then wakes the clock's sleepers, so a long idle
    // sleep can end early.
    tracker_woken = true;
    if (auto* clock = app::handle().clock) clock->wake_sleepers();
}

void start_bar_tracker() {
    auto* clock = app::handle().clock;
    if (!clock) return;
    // The period is the first sleep; after each tracker_tick, tracker_next_sleep picks the next
    // one.
    threads::start_long_running("bar tracker", tracker_parameters().period, *clock, tracker_tick, tracker_next_sleep,
                                &tracker_woken);
}

void reset_tracker_for_tests() {
    std::lock_guard lock(tracker_state_mutex);
    tracker_state = TrackerState{};
}

}  // namespace kelvo::voice_bar
