#include "insertion/field_context.h"

#include <algorithm>

#include "insertion/identity.h"
#include "platform/text/utf16.h"

using kelvo::text::first_scalars;
using kelvo::text::utf16_to_utf8;
using kelvo::text::utf8_to_utf16;

namespace kelvo::insertion {
namespace {

using platform::TextRange;

struct Selection {
    long long start = 0;
    long long end = 0;
};

// Clamps the range into a value of `length` units; no range means the caret is at the end.
Selection clamp_selection(const std::optional<TextRange>& range, long long length) {
    if (!range) return {length, length};
    const long long start = std::clamp(range->location, 0LL, length);
    // Compared by what is left, so a huge length cannot overflow.
    const long long end =
        range->length >= 1 ? (range->length > length - start ? length : start + range->length) : start;
    return {start, end};
}

// Only the text around the caret is read, whatever the size of the document.
void read_text_around_caret(platform::AxElement& element, const std::optional<std::string>& placeholder,
                            const std::string& role, FieldContext& field) {
    const auto range = element.selected_range();
    const auto length = element.value_length();
    if (!length) {
        // A range without a readable value is still a text element; with neither, only the role tells.
        field.found = range.has_value() || role.find("Text") != std::string::npos;
        return;
    }
    field.found = true;
    const long long len = std::max(*length, 0LL);
    if (placeholder) {
        // The placeholder shown as the value: only a value no longer than it can be that.
        const std::u16string shown = utf8_to_utf16(*placeholder);
        if (len <= static_cast<long long>(shown.size()) && element.value_part({0, len}) == shown) return;
    }
    const Selection s = clamp_selection(range, len);
    const long long units = static_cast<long long>(before_text_units);
    const long long from = s.start > units ? s.start - units : 0;
    if (from < s.start) {
        if (auto before = element.value_part({from, s.start - from})) {
            // An element counting characters gives at least as many code units: keep the last ones.
            std::u16string_view kept(*before);
            if (kept.size() > before_text_units) kept.remove_prefix(kept.size() - before_text_units);
            field.before_text = utf16_to_utf8(kept);
        }
    }
    if (s.end < len) {
        if (auto next = element.value_part({s.end, 1}); next && !next->empty())
            field.next_char = utf16_to_utf8(std::u16string_view(*next).substr(0, 1));
    }
}

}  // namespace

nlohmann::ordered_json to_json(const FieldContext& f) {
    return {{"found", f.found},   {"before_text", f.before_text}, {"next_char", f.next_char},
            {"hint", f.hint},     {"single_line", f.single_line}, {"secure", f.secure},
            {"search", f.search}, {"no_text_box", f.no_text_box}, {"ax", f.ax}};
}

FieldContextParameters default_field_context_parameters() {
    FieldContextParameters p;
    p.request_limit_ms = 500;
    return p;
}

FieldContext read_field_context(platform::FrontApps& apps, platform::Accessibility& accessibility,
                                const std::string& bundle_id, const FieldContextParameters& parameters) {
    FieldContext field;
    const auto front = apps.front_app();
    if (!front.app || front.app->bundle_id != bundle_id) return field;  // the focus moved elsewhere
    if (front.app->pid == 0) return field;

    auto app = accessibility.application(front.app->pid);
    if (!app) return field;
    app->set_messaging_timeout(std::chrono::milliseconds(parameters.request_limit_ms));
    app->set_manual_accessibility();

    auto focused = app->focused_element();
    if (!focused.element) {
        const int code = focused.error != 0 ? focused.error : platform::ax_error::no_value;
        field.ax = "error " + std::to_string(code);
        field.no_text_box = is_file_manager(bundle_id) && code == platform::ax_error::no_value;
        return field;
    }
    auto& element = *focused.element;

    const std::string role = element.string_attribute("AXRole").value_or("");
    const std::string subrole = element.string_attribute("AXSubrole").value_or("");
    const auto placeholder = element.string_attribute("AXPlaceholderValue");
    std::optional<std::string> hint_source = placeholder;
    if (!hint_source) hint_source = element.string_attribute("AXDescription");
    if (!hint_source) hint_source = element.string_attribute("AXTitle");
    field.hint = first_scalars(hint_source.value_or(""), hint_characters);

    field.secure = role == "AXSecureTextField" || subrole == "AXSecureTextField";
    field.search = role == "AXSearchField" || subrole == "AXSearchField";
    field.single_line = field.secure || role == "AXTextField" || role == "AXComboBox" || role == "AXSearchField";
    field.ax = role.empty() ? "no role" : role;

    if (field.secure) {
        field.found = true;  // a password is never read
    } else {
        read_text_around_caret(element, placeholder, role, field);
    }

    field.no_text_box = is_file_manager(bundle_id) && !field.found && role.rfind("AX", 0) == 0 &&
                        role.find("Text") == std::string::npos && role != "AXSearchField" && role != "AXComboBox";
    return field;
}

}  // namespace kelvo::insertion
