#include "app/config.h"

namespace kelvo::config {

const WindowConfig* find_window(std::string_view label) {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

}  // namespace kelvo::config
