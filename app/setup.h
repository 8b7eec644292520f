#pragma once
// The setup routine: runs once on the main thread inside the event loop,
// before any window event is handled.
#include <span>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace kelvo::setup {

void run();

// Set by the process before the routine runs when it shows windows: the desktop facilities are
// then loaded at start-up rather than at their first use.
void set_windowed(bool windowed);

struct Step {
    std::string_view name;  // as the log line names it
    void (*run)();
};
// Runs each step in turn; one that throws is logged ("[core] setup: {name} failed: …") and the rest still run.
void run_steps(std::span<const Step> steps);

// The main window's background for a theme: "#121211" dark, "#FDFBE9" light.
std::string background_for(platform::Theme theme);

// Window theme changes: the main window's background follows the theme.
void on_theme_changed(const std::string& label, platform::Theme theme);

}  // namespace kelvo::setup
