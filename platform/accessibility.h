#pragma once
// The focused element of another application, read attribute by attribute,
// in the vocabulary of the macOS Accessibility interface (every backend maps
// its own roles to these names, so one algorithm serves them all).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// Accessibility error codes, as the macOS interface numbers them.
namespace ax_error {
inline constexpr int api_disabled = -25211;    // not trusted / no accessibility bus
inline constexpr int cannot_complete = -25204; // the application did not answer in time
inline constexpr int no_value = -25212;        // nothing has the focus
}  // namespace ax_error

// A range of an element's text, in the units the element counts in: UTF-16 code units as
// macOS counts them, characters on AT-SPI. Only the parts of a text that are asked for are
// read, so a document of any size costs what a short field costs.
struct TextRange {
    long long location = 0;
    long long length = 0;
};

struct AxElement {
    virtual ~AxElement() = default;
    // "AXRole", "AXSubrole", "AXPlaceholderValue", "AXDescription", "AXTitle";
    // empty when missing, not a string, or timed out.
    virtual std::optional<std::string> string_attribute(std::string_view name) = 0;
    // "AXSelectedTextRange".
    virtual std::optional<TextRange> selected_range() = 0;
    // "AXNumberOfCharacters": the length of "AXValue"; empty when the value is not a readable string.
    virtual std::optional<long long> value_length() = 0;
    // "AXStringForRange": that part of "AXValue", as UTF-16 (lone surrogates are kept as they are).
    virtual std::optional<std::u16string> value_part(TextRange range) = 0;
};

struct FocusedElementRead {
    std::unique_ptr<AxElement> element;  // null on failure
    int error = 0;                       // the Accessibility error code when `element` is null
};

// The application element of one process.
struct AxApplication {
    virtual ~AxApplication() = default;
    // No single request to this application may wait longer than `limit`.
    virtual void set_messaging_timeout(std::chrono::milliseconds limit) = 0;
    // Asks applications built on web engines to expose their element tree; the result is ignored.
    virtual void set_manual_accessibility() = 0;
    virtual FocusedElementRead focused_element() = 0;
};

struct Accessibility {
    virtual ~Accessibility() = default;
    // Null when no element can be made for the process.
    virtual std::unique_ptr<AxApplication> application(int pid) = 0;
};

}  // namespace kelvo::platform
