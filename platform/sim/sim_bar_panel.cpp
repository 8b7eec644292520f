/*
 * Keeps a scripted bar window behind one mutex. Tests set whether a window exists, the monitors,
 * the pointer and main-window focus, while the BarPanel calls write what was asked into a Record
 * that record() copies out. show, move_to, set_click_rects and a user move change nothing until
 * make_panel has succeeded. A user move updates the stored origin and then calls the moved
 * callback outside the lock.
 */
#include "platform/sim/sim_bar_panel.h"

namespace kelvo::platform {

// One 1440 x 900 monitor at 1x, the pointer in its middle, until a test says otherwise.
SimBarPanel::SimBarPanel() : monitors_{{0, 0, 1440, 900, 1.0, true}}, pointer_(PointerReading{720, 450, false}) {}

void SimBarPanel::set_window(bool exists) {
    std::lock_guard lock(mutex_);
    window_ = exists;
}

void SimBarPanel::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void SimBarPanel::set_pointer(std::optional<PointerReading> pointer) {
    std::lock_guard lock(mutex_);
    pointer_ = pointer;
}

void SimBarPanel::set_main_window_focused(bool focused) {
    std::lock_guard lock(mutex_);
    main_focused_ = focused;
}

// Stores the origin divided by the scale, so a drag to 1440, 900 at scale 2 records 720, 450,
// while the callback gets the raw values. A scale of zero or below counts as 1. Unlike move_to, it
// does not add to the move count.
void SimBarPanel::move_by_user(double x, double y, double scale) {
    PanelMoved sink;
    {
        std::lock_guard lock(mutex_);
        if (!record_.made) return;
        const double s = scale > 0 ? scale : 1.0;
        record_.origin = std::make_pair(x / s, y / s);
        // Copied under the lock, so a make_panel on another thread can replace the callback
        // without racing the call below.
        sink = on_moved_;
    }
    if (sink) sink(x, y, scale);  // outside the lock, as a window thread would call
}

SimBarPanel::Record SimBarPanel::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

bool SimBarPanel::make_panel(PanelMoved on_moved) {
    std::lock_guard lock(mutex_);
    if (!window_) return false;
    record_.made = true;
    // A new panel starts with no click rectangles but keeps shown, origin and the counters from
    // before.
    record_.click_rects.clear();
    on_moved_ = std::move(on_moved);
    return true;
}

void SimBarPanel::show() {
    std::lock_guard lock(mutex_);
    // A show before make_panel leaves shown false, while hide needs no panel.
    if (record_.made) record_.shown = true;
}

void SimBarPanel::hide() {
    std::lock_guard lock(mutex_);
    record_.shown = false;
}

bool SimBarPanel::shown() {
    std::lock_guard lock(mutex_);
    return record_.shown;
}

void SimBarPanel::move_to(double x, double y) {
    std::lock_guard lock(mutex_);
    if (!record_.made) return;
    record_.origin = std::make_pair(x, y);
    ++record_.moves;
}

void SimBarPanel::set_click_rects(std::vector<PanelRect> rects) {
    std::lock_guard lock(mutex_);
    if (!record_.made) return;
    record_.click_rects = std::move(rects);
    ++record_.click_rect_changes;
}

bool SimBarPanel::main_window_focused() {
    std::lock_guard lock(mutex_);
    return main_focused_;
}

std::vector<Monitor> SimBarPanel::monitors() {
    std::lock_guard lock(mutex_);
    return monitors_;
}

std::optional<PointerReading> SimBarPanel::pointer() {
    std::lock_guard lock(mutex_);
    return pointer_;
}

}  // namespace kelvo::platform
