#pragma once
// The Voice Bar: when the `pill` window is out and where. The state lives in `shared()`
// (bar active, idle bar and drag flags; saved position, placed origin, hit rects, each behind
// its own lock, never two held at once); the window is reached through the bar panel facility,
// else (a page served to a browser) through the shell's window records.
#include <string>

#include "app/shared_state.h"
#include "platform/bar_panel.h"

namespace kelvo::voice_bar {

// Start-up: the position file, then the panel ("[bar] panel=..." line).
void load_saved_position();
void make_panel();
// The bar window's panel once made; null without one.
platform::BarPanel* made_panel();

// Brings the bar out for activity (gestures, `toggle_floating_pill`).
void show_bar();
// Ends the activity display: the idle bar stays out, otherwise the window hides.
void hide_bar();
// Hides the bar and tells the bar's page to return to its idle look (`bar-reset`).
void reset_bar();
// `set_idle_bar_enabled`.
void set_idle_bar(bool enabled);

// Puts the window at the saved (else the default) position and remembers it as placed.
void prepare_and_place();

// The window moved to (x, y) physical pixels at `scale`: while dragging, its new place is the
// user's choice.
void on_window_moved(double x, double y, double scale);

// Gives the focus back to the remembered application when this one is in front with its
// main window unfocused (the bar was clicked).
void give_focus_back();

// The position file used instead of the one in the data directory ("" goes back to it).
void use_position_file_for_tests(const std::string& path);
std::string position_file();

}  // namespace kelvo::voice_bar
