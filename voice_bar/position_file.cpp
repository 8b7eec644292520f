/*
 * Reads and writes the bar's saved position as text, leaving the format to parse_position_file and
 * position_file_text. Reading caps the file size, writing goes through a temporary file renamed
 * into place, and the path comes from the data directory.
 */
#include "voice_bar/position_file.h"

#include <fstream>
#include <iterator>

#include "app/data_dir.h"
#include "voice_bar/bar_geometry.h"

namespace kelvo::voice_bar {

std::optional<Point> read_position_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is requested. Getting it back, for example 4097 bytes, proves
    // the file is too long, while a shorter file comes back whole.
    std::string text(position_file_max_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > position_file_max_bytes) return std::nullopt;
    text.resize(got);
    return parse_position_file(text);
}

bool write_position_file(const std::string& path, const Point& position) {
    // Written beside and renamed into place, so a crash never leaves half a file.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << position_file_text(position);
        out.flush();
        if (!out) return false;
    }
    // A failed rename returns false.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string position_file_path() {
    const std::string dir = data_dir::ensure();
    // An empty data directory yields an empty path, not a file name relative to the current
    // directory.
    return dir.empty() ? std::string() : dir + "/" + position_file_name;
}

}  // namespace kelvo::voice_bar
