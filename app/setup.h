#pragma once
// The setup routine: runs once on the main thread inside the event loop,
// before any window event is handled.
#include <string>

#include "platform/shell.h"

namespace kelvo::setup {

void run();

// The main window's background for a theme: "#121211" dark, "#FDFBE9" light.
std::string background_for(platform::Theme theme);

// Window theme changes: the main window's background follows the theme.
void on_theme_changed(const std::string& label, platform::Theme theme);

}  // namespace kelvo::setup
