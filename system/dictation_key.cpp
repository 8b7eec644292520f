/*
 * Determines the key held for dictation and the label shown for it. On macOS it is always fn.
 * Elsewhere, KELVO_DICTATION_KEY is read on the first call to dictation_key and checked by
 * plausible_keysym_name; an unset or unusable value falls back to Control_R, and an unusable one
 * also writes a log line. Labels come from the fixed table, or else from the keysym with
 * underscores shown as blanks.
 */
#include "system/dictation_key.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "app/log.h"
#include "platform/text/log_text.h"

namespace kelvo::system {
namespace {

// The keys a user may plausibly pick, with the names keyboards print on them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> known_labels{{
    {"Control_R", "Right Ctrl"},
    {"Control_L", "Left Ctrl"},
    {"Alt_R", "Right Alt"},
    {"Alt_L", "Left Alt"},
    {"ISO_Level3_Shift", "AltGr"},
    {"Super_R", "Right Super"},
    {"Super_L", "Left Super"},
    {"Shift_R", "Right Shift"},
    {"Shift_L", "Left Shift"},
    {"Meta_R", "Right Meta"},
    {"Meta_L", "Left Meta"},
    {"Hyper_R", "Right Hyper"},
    {"Menu", "Menu"},
    {"Caps_Lock", "Caps Lock"},
    {"Scroll_Lock", "Scroll Lock"},
    {"Pause", "Pause"},
}};

}  // namespace

bool plausible_keysym_name(std::string_view name) {
    // For example, "F13" passes, while "Control R" (a blank) and any 65-character name fail.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return false;
    }
    return true;
}

std::string dictation_key_label(std::string_view keysym) {
    if (keysym == "fn") return "fn";
    for (const auto& [name, label] : known_labels)
        if (name == keysym) return std::string(label);
    // Function keys and the rest read as X names them, underscores as blanks.
    std::string label(keysym);
    for (char& c : label)
        if (c == '_') c = ' ';
    return label;
}

DictationKey dictation_key_from_setting(const char* value) {
    std::string_view chosen = default_dictation_keysym;
    // An empty variable counts as unset: the default is used and no log line is written.
    if (value && *value) {
        if (plausible_keysym_name(value)) chosen = value;
        else
            log::line("[key] KELVO_DICTATION_KEY \"" + text::for_log(value) +
                      "\" is not a key name; using " + std::string(default_dictation_keysym));
    }
    return {std::string(chosen), dictation_key_label(chosen)};
}

const DictationKey& dictation_key() {
#ifdef __APPLE__
    static const DictationKey key{"fn", "fn"};
#else
    // A function-local static is initialised once in a thread-safe way, so the environment is read
    // only on the first call.
    static const DictationKey key = dictation_key_from_setting(std::getenv("KELVO_DICTATION_KEY"));
#endif
    return key;
}

std::string_view platform_os() {
#ifdef __APPLE__
    return "macos";
#else
    return "linux";
#endif
}

}  // namespace kelvo::system
