#pragma once
// Showing and hiding the Voice Bar for the gestures and the rescue: for now the `pill` window
// through the window shell; the panel's own behaviour replaces this file.
namespace kelvo::voice_bar {

void show_bar();
void hide_bar();
// Hides the bar and tells the bar's page to return to its idle look (`bar-reset`).
void reset_bar();

}  // namespace kelvo::voice_bar
