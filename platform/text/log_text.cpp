#include "platform/text/log_text.h"

namespace kelvo::text {

std::string for_log(std::string_view text, std::size_t max_bytes) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    if (out.size() <= max_bytes) return out;
    // Cut on a character boundary, then mark the cut.
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    return out.substr(0, cut) + "…";
}

}  // namespace kelvo::text
