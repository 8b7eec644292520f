#pragma once
// What the focused text element of the target application looks like around the caret.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/accessibility.h"
#include "platform/front_apps.h"

namespace kelvo::insertion {

struct FieldContext {
    bool found = false;
    std::string before_text;  // up to 200 UTF-16 code units before the caret or selection
    std::string next_char;    // the code unit right after it, or ""
    std::string hint;         // placeholder, else description, else title; 40 characters at most
    bool single_line = false;
    bool secure = false;
    bool search = false;
    bool no_text_box = false;
    std::string ax;  // role, "no role", "error {code}", or "" when the application was not reached
};

// {"found", "before_text", "next_char", "hint", "single_line", "secure", "search", "no_text_box", "ax"},
// in this order.
nlohmann::ordered_json to_json(const FieldContext& field);

inline constexpr std::size_t before_text_units = 200;
inline constexpr std::size_t hint_characters = 40;

struct FieldContextParameters {
    int request_limit_ms;  // no single request to a hanging application waits longer
};
FieldContextParameters default_field_context_parameters();

// The answer of `focused_text_field`: never fails, every problem gives the empty record.
// `bundle_id` is the application the page means to paste into.
FieldContext read_field_context(platform::FrontApps& apps, platform::Accessibility& accessibility,
                                const std::string& bundle_id,
                                const FieldContextParameters& parameters = default_field_context_parameters());

}  // namespace kelvo::insertion
