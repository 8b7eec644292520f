/*
 * Decides when the bar window is out and where. show_bar marks the bar active and places it once
 * per activity; hide_bar leaves it out only when the idle bar is on; both paths wake the tracker
 * so it follows the pointer. The window is reached through the bar panel once make_panel has
 * succeeded, and through the shell's window records only when the handle has no bar panel.
 * Positions come from the saved file loaded at start-up or from the default under the pointer, and
 * a drag updates both the placed and the saved position.
 */
#include "voice_bar/bar.h"

#include <mutex>

#include "app/events.h"
#include "app/handle.h"
#include "app/log.h"
#include "insertion/app_context.h"
#include "insertion/identity.h"
#include "insertion/target_windows.h"
#include "platform/text/log_text.h"
#include "voice_bar/bar_geometry.h"
#include "voice_bar/bar_tracker.h"
#include "voice_bar/position_file.h"

namespace kelvo::voice_bar {
namespace {

constexpr const char* bar_window = "pill";

std::mutex position_path_mutex;
// A non-empty value replaces the data-directory file; it is read and written only under
// position_path_mutex.
std::string position_path_override;

// Set once the panel is made (start-up); until then, and without a panel, the shell's records.
std::atomic<bool> panel_ready{false};

platform::BarPanel* ready_panel() { return made_panel(); }

// When the handle has a bar panel that was never made, neither path applies and the bar counts as
// absent.
bool bar_window_exists() {
    if (ready_panel()) return true;
    auto* shell = app::handle().shell;
    return shell && !app::handle().bar_panel && shell->window(bar_window).has_value();
}

// Step 3 of showing: out without taking the focus. The panel never takes it, so the main
// window keeps it when it had it.
void bring_out() {
    if (auto* panel = ready_panel()) {
        if (!panel->shown()) panel->show();
        return;
    }
    auto* shell = app::handle().shell;
    if (!shell) return;
    auto state = shell->window(bar_window);
    if (state && !state->visible) shell->show_window(bar_window);
}

void put_away() {
    if (auto* panel = ready_panel()) return panel->hide();
    // The shell is skipped when a bar panel exists but was not made, matching bar_window_exists.
    if (auto* shell = app::handle().shell; shell && !app::handle().bar_panel) shell->hide_window(bar_window);
}

}  // namespace

platform::BarPanel* made_panel() {
    auto* panel = app::handle().bar_panel;
    return panel && panel_ready.load() ? panel : nullptr;
}

void use_position_file_for_tests(const std::string& path) {
    std::lock_guard lock(position_path_mutex);
    position_path_override = path;
}

std::string position_file() {
    {
        std::lock_guard lock(position_path_mutex);
        if (!position_path_override.empty()) return position_path_override;
    }
    return position_file_path();
}

void load_saved_position() {
    const std::string path = position_file();
    // An empty path, a missing file and an unreadable file all give nullopt, which also clears any
    // earlier saved position.
    const auto saved = path.empty() ? std::nullopt : read_position_file(path);
    shared().saved_bar_position.update([&](std::optional<Point>& slot) { slot = saved; });
}

void make_panel() {
    // Cleared first, so a failed remake leaves made_panel returning null.
    panel_ready = false;
    auto* panel = app::handle().bar_panel;
    // on_window_moved is the move callback, so drags reach the saved position.
    if (!panel || !panel->make_panel(on_window_moved)) {
        log::line("[bar] panel=false (no window)");
        return;
    }
    panel_ready = true;
    log::line("[bar] panel=true (shows over full-screen apps)");
}

void prepare_and_place() {
    auto* panel = ready_panel();
    if (!panel) return;
    std::optional<Point> position = shared().saved_bar_position.read();
    // No saved position: use the default on the pointer's monitor, with the origin taken as the
    // pointer when no reading exists.
    if (!position) {
        const auto monitors = panel->monitors();
        const auto pointer = panel->pointer();
        position = default_position(monitors, pointer ? pointer_points(*pointer, monitors) : Point{});
    }
    // Without monitors, or when the default is not plausible, the window stays put and
    // placed_origin is unchanged.
    if (!position) return;
    panel->move_to(position->x, position->y);
    shared().placed_origin.update([&](std::optional<Point>& slot) { slot = position; });
}

void show_bar() {
    if (!bar_window_exists()) return;
    // exchange makes only the call that turns activity on do the placing, so repeated shows during
    // one activity do not move the bar again.
    if (!shared().bar_active.exchange(true)) prepare_and_place();
    bring_out();
    wake_bar_tracker();
}

void hide_bar() {
    shared().bar_active = false;
    // With the idle bar on, ending activity puts the window back at its saved or default place
    // instead of hiding it.
    if (shared().idle_bar.load()) {
        if (!bar_window_exists()) return;
        prepare_and_place();
        bring_out();
        return;
    }
    put_away();
}

void reset_bar() {
    hide_bar();
    events::emit_to(bar_window, "bar-reset", nullptr);
}

void set_idle_bar(bool enabled) {
    shared().idle_bar = enabled;
    // Only takes effect when no activity is showing: turning the idle bar on brings the bar out,
    // and turning it off hides it.
    if (!shared().bar_active.load()) hide_bar();
    if (enabled) wake_bar_tracker();
}

void on_window_moved(double x, double y, double scale) {
    // Moves outside a drag are ignored, so they change no stored position.
    if (!shared().drag.load()) return;
    // Example: x 600 physical pixels at scale 2 gives 300 points; a scale of 0 or NaN divides by
    // 1.
    const double s = usable_scale(scale);
    const Point p{x / s, y / s};
    if (!plausible(p)) return;
    shared().placed_origin.update([&](std::optional<Point>& slot) { slot = p; });
    shared().saved_bar_position.update([&](std::optional<Point>& slot) { slot = p; });
}

void give_focus_back() {
    auto* apps = app::handle().desktop.apps;
    if (!apps) return;
    const auto front = apps->front_app();
    if (!front.app) return;
    const AppContext context = insertion::context_of(*front.app);
    // Acts only when this application is the front one, which happens after the bar was clicked.
    if (!insertion::is_this_application(context.app_name, context.bundle_id)) return;
    auto* panel = ready_panel();
    if (panel ? panel->main_window_focused() : apps->main_window_focused()) return;
    const auto remembered = shared().remembered_app.read();
    // Nothing is activated when no application is remembered or it has the "unknown.bundle" id.
    if (!remembered || remembered->bundle_id.empty() || remembered->bundle_id == "unknown.bundle") return;
    const auto window = insertion::remembered_window(remembered->app_name, remembered->bundle_id);
    if (!apps->activate_by_bundle_id(remembered->bundle_id, window))
        log::line("[bar] cannot give the focus back to " + text::for_log(remembered->bundle_id, log::limits().name_bytes));
}

}  // namespace kelvo::voice_bar
