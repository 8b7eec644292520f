#pragma once
// "voice-bar-position.json" in the application data directory: where the user last dragged
// the bar, so it comes back there after a restart.
#include <optional>
#include <string>

#include "app/shared_state.h"

namespace kelvo::voice_bar {

inline constexpr const char* position_file_name = "voice-bar-position.json";
// Anything longer is not a position.
inline constexpr std::size_t position_file_max_bytes = 4096;

// The position in the file at `path`; nothing when it is missing, unreadable or malformed.
std::optional<Point> read_position_file(const std::string& path);
// False when it could not be written (the position then lives on in memory only).
bool write_position_file(const std::string& path, const Point& position);

// The file in this process's data directory ("" when there is none).
std::string position_file_path();

}  // namespace kelvo::voice_bar
