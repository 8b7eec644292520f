/*
 * Shows and hides the pill window through the window shell alone, keeping bar_active current and
 * leaving the window out while the idle bar is on; reset also sends bar-reset to the page.
 */
#include "voice_bar/bar_display.h"

#include "app/events.h"
#include "app/handle.h"
#include "app/shared_state.h"

namespace kelvo::voice_bar {

void show_bar() {
    auto* shell = app::handle().shell;
    // Without the window, the active flag is left unchanged.
    if (!shell || !shell->window("pill")) return;
    shared().bar_active = true;
    shell->show_window("pill");
}

void hide_bar() {
    shared().bar_active = false;
    if (shared().idle_bar) return;  // the idle bar stays out
    if (auto* shell = app::handle().shell) shell->hide_window("pill");
}

void reset_bar() {
    hide_bar();
    events::emit_to("pill", "bar-reset", nullptr);
}

}  // namespace kelvo::voice_bar
