/*
 * Maps the facts gathered about an AT-SPI element to a role and subrole pair: password, combo box,
 * entry, terminal and editable document roles are matched first, and any other role name is turned
 * into a camel-cased name.
 */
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
    // For example, "push button" becomes "AXPushButton": each space, hyphen or underscore is
    // dropped and the next letter raised. An empty role name yields an empty role rather than a
    // bare "AX".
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

}  // namespace kelvo::platform
