#pragma once
// Sharing a text through the system share picker, shown from the main thread.
#include <chrono>
#include <optional>
#include <string>

#include "platform/share_picker.h"
#include "platform/shell.h"

namespace kelvo::insertion {

// Empty on success, else the error text. Waits at most `limit` for the main thread.
std::optional<std::string> share_text(platform::Shell& shell, platform::SharePicker& picker,
                                      const std::string& window_label, const std::string& text,
                                      const platform::ShareRect& rect,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace kelvo::insertion
