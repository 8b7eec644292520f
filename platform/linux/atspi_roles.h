#pragma once
// AT-SPI roles in the vocabulary the field algorithm reads.
#include <string>
#include <string_view>

namespace kelvo::platform {

struct AtspiFacts {
    std::string role_name;    // atspi_role_get_name: "text", "password text", "push button"...
    bool multi_line = false;  // STATE_MULTI_LINE
    bool editable = false;    // STATE_EDITABLE
    bool in_combo_box = false;
    std::string xml_roles;    // the "xml-roles" attribute web engines give ("searchbox")
};

struct AxRole {
    std::string role;
    std::string subrole;
};

// Password text: a secure text field; entries: text fields (combo box inside one, search field
// for a search box); multi-line text: a text area; anything else "AX" + its name in camel case.
AxRole ax_role(const AtspiFacts& facts);

}  // namespace kelvo::platform
