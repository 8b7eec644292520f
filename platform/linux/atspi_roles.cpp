#include "platform/linux/atspi_roles.h"

#include <cctype>

namespace kelvo::platform {

AxRole ax_role(const AtspiFacts& f) {
    const std::string& r = f.role_name;
    if (r == "password text") return {"AXTextField", "AXSecureTextField"};
    if (r == "combo box") return {"AXComboBox", ""};
    if (r == "entry" || r == "text") {
        if (f.in_combo_box) return {"AXComboBox", ""};
        if (f.xml_roles == "searchbox") return {"AXTextField", "AXSearchField"};
        return {f.multi_line ? "AXTextArea" : "AXTextField", ""};
    }
    if (r == "terminal") return {"AXTextArea", ""};
    if ((r == "document text" || r == "document web" || r == "document frame") && f.editable) return {"AXTextArea", ""};
    std::string out = "AX";
    bool upper = true;
    for (char c : r) {
        if (c == ' ' || c == '-' || c == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return {out == "AX" ? std::string() : out, ""};
}

std::size_t utf16_offset(std::string_view text, long long char_offset) {
    std::size_t units = 0;
    long long chars = 0;
    for (std::size_t i = 0; i < text.size() && chars < char_offset; ++chars) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

}  // namespace kelvo::platform
