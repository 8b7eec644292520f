/*
 * find_window searches the fixed window array by label and returns a pointer into it or null.
 * window_states copies each entry's label, title, visibility, size and background into the shell's
 * window state.
 */
#include "app/config.h"

namespace kelvo::config {

const WindowConfig* find_window(std::string_view label) {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

std::vector<platform::WindowState> window_states() {
    std::vector<platform::WindowState> out;
    for (const auto& w : windows)
        out.push_back({std::string(w.label), std::string(w.title), w.visible_at_launch, w.width, w.height,
                       std::string(w.background)});
    return out;
}

}  // namespace kelvo::config
