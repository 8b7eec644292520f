/*
 * Turns a page's shortcut text into modifier bits and an X keysym, grabs it through the desktop's
 * key facility for the calling window, and sends that window a "global-shortcut" event on each
 * press. The registry's mutex is never held across key facility calls. Registration first adds an
 * inactive entry under the lock, then grabs without it, then locks again to mark the entry active
 * or drop it. Unregistering removes a window's entries under the lock and releases the active ones
 * afterwards. A registration removed between those two phases is found missing by its id, and
 * register_shortcut releases its grab itself.
 */
#include "system/global_shortcuts.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "app/bridge/args.h"
#include "app/bridge/bridge_ops.h"
#include "app/events.h"
#include "app/handle.h"
#include "app/log.h"
#include "platform/text/log_text.h"

namespace kelvo::system {
namespace {

using nlohmann::ordered_json;
namespace mod = platform::shortcut_modifier;

// Longer than any shortcut written out ("Control+Alt+Shift+Super+F24" is 27).
constexpr std::size_t shortcut_text_max = 64;
// Registrations held at once, all windows together: a page has no reason for more.
constexpr std::size_t shortcut_max_registrations = 32;

struct ShortcutModifierName {
    std::string_view name;  // lower case
    unsigned bit;
};
// "control" and "ctrl" share one bit, so "Ctrl+Control+x" is rejected as naming a modifier twice.
constexpr std::array<ShortcutModifierName, 5> shortcut_modifier_names = {{
    {"control", mod::control}, {"ctrl", mod::control}, {"alt", mod::alt}, {"shift", mod::shift}, {"super", mod::super},
}};

// Lowers ASCII letters only; other bytes pass through unchanged.
std::string shortcut_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view shortcut_trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<unsigned> shortcut_modifier_bit(std::string_view lower) {
    for (const auto& m : shortcut_modifier_names)
        if (m.name == lower) return m.bit;
    return std::nullopt;
}

// The X keysym name of a key, or nothing for a key this facility does not take.
std::optional<std::string> shortcut_keysym(std::string_view lower) {
    if (lower == "space") return std::string("space");
    if (lower.size() == 1 && ((lower[0] >= 'a' && lower[0] <= 'z') || (lower[0] >= '0' && lower[0] <= '9')))
        return std::string(lower);
    // For example, "f5" gives "F5" and "f24" gives "F24". "f25" (n 25), "f1x" (digits false, so n
    // is 0) and "f0" (second character below '1') all give nothing.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && lower[1] >= '1' && lower[1] <= '9') {
        const bool digits = lower.size() == 2 || (lower[2] >= '0' && lower[2] <= '9');
        const int n = digits ? std::stoi(std::string(lower.substr(1))) : 0;
        if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    }
    return std::nullopt;
}

// Only keysyms from shortcut_keysym arrive here. Letters and digits are single characters and
// "space" is lower case, so a leading 'F' on two or more characters marks a function key.
bool shortcut_function_key(const std::string& keysym) { return keysym.size() >= 2 && keysym[0] == 'F'; }

// The text is passed through for_log and bounded to shortcut_text_max before it is placed in an
// error.
std::string shortcut_quoted(std::string_view text) { return "'" + text::for_log(text, shortcut_text_max) + "'"; }

// One registration: `active` once the key facility has taken it.
struct Registration {
    int id = 0;
    std::string window;
    std::string text;  // as the page sent it: the event carries it back
    platform::Shortcut shortcut;
    bool active = false;
};

struct Registry {
    std::mutex mutex;  // never held while the key facility is called: its thread runs the presses
    std::vector<Registration> registrations;
    // Ids come from a counter that only rises, so a press callback for a removed registration
    // never matches a newer one.
    int next_id = 1;
};

Registry& shortcut_registry() {
    static auto* r = new Registry();
    return *r;
}

// On the key facility's thread: only looks the registration up and hands the event over.
void on_shortcut_pressed(int id) {
    std::string window, text, name;
    {
        auto& r = shortcut_registry();
        std::lock_guard lock(r.mutex);
        auto it = std::find_if(r.registrations.begin(), r.registrations.end(), [id](const Registration& g) { return g.id == id; });
        if (it == r.registrations.end() || !it->active) return;  // let go meanwhile
        window = it->window;
        text = it->text;
        name = accelerator_text(it->shortcut);
    }
    log::line("[shortcut] " + name + " pressed");
    ordered_json payload = ordered_json::object();
    payload["shortcut"] = text;
    payload["state"] = "Pressed";
    // A window that cannot be reached is only logged; the press is not retried.
    if (!events::emit_to(window, "global-shortcut", payload))
        log::line("[shortcut] " + name + ": the window '" + text::for_log(window, log::limits().name_bytes) +
                  "' could not be told");
}

}  // namespace

// For example, " Ctrl + Shift + k " splits into "Ctrl", "Shift" and "k", giving control|shift with
// keysym "k". "Ctrl+" fails with an empty part, "Ctrl+Alt" fails with no key, and "Shift+a" fails
// for lacking Control, Alt or Super. "F5" alone is accepted.
ParsedAccelerator parse_accelerator(std::string_view text) {
    if (shortcut_trim(text).empty()) return {std::nullopt, "bad_request: the shortcut is empty"};
    // The limit counts the text as sent, blanks included.
    if (text.size() > shortcut_text_max)
        return {std::nullopt, "bad_request: a shortcut is at most " + std::to_string(shortcut_text_max) + " characters"};
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t plus = text.find('+', start);
        parts.push_back(shortcut_trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    platform::Shortcut shortcut;
    // Every part but the last must be a modifier; the last is the key.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].empty()) return {std::nullopt, "bad_request: " + shortcut_quoted(text) + " has an empty part"};
        auto bit = shortcut_modifier_bit(shortcut_lower(parts[i]));
        if (!bit) return {std::nullopt, "bad_request: unknown modifier " + shortcut_quoted(parts[i]) + " in " + shortcut_quoted(text)};
        if (shortcut.modifiers & *bit)
            return {std::nullopt, "bad_request: " + shortcut_quoted(text) + " names a modifier twice"};
        shortcut.modifiers |= *bit;
    }
    const std::string key = shortcut_lower(parts.back());
    if (key.empty()) return {std::nullopt, "bad_request: " + shortcut_quoted(text) + " has an empty part"};
    if (shortcut_modifier_bit(key)) return {std::nullopt, "bad_request: " + shortcut_quoted(text) + " has no key"};
    auto keysym = shortcut_keysym(key);
    if (!keysym) return {std::nullopt, "bad_request: unknown key " + shortcut_quoted(parts.back()) + " in " + shortcut_quoted(text)};
    shortcut.keysym = *keysym;
    // Shift alone does not count: "Shift+a" would still take the key away from typing, while
    // function keys may stand alone.
    if (!shortcut_function_key(shortcut.keysym) && !(shortcut.modifiers & (mod::control | mod::alt | mod::super)))
        return {std::nullopt, "bad_request: " + shortcut_quoted(text) + " needs Control, Alt or Super: it would take the key from typing"};
    return {shortcut, ""};
}

// Modifiers are always written in the order Control, Alt, Shift, Super, whatever order the page
// used. For example, "shift+ctrl+k" reads "Control+Shift+K"; digits and F keys are unchanged.
std::string accelerator_text(const platform::Shortcut& shortcut) {
    std::string out;
    if (shortcut.modifiers & mod::control) out += "Control+";
    if (shortcut.modifiers & mod::alt) out += "Alt+";
    if (shortcut.modifiers & mod::shift) out += "Shift+";
    if (shortcut.modifiers & mod::super) out += "Super+";
    if (shortcut.keysym == "space") return out + "Space";
    std::string key = shortcut.keysym;
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
    return out + key;
}

// Answers nothing on success, else an error text. Asking again for a shortcut this window already
// holds active succeeds without a second grab. A pending one, or one held by another window,
// answers already_registered.
std::optional<std::string> register_shortcut(const std::string& window, std::string_view text) {
    auto parsed = parse_accelerator(text);
    if (!parsed.shortcut) return parsed.error;
    const platform::Shortcut shortcut = *parsed.shortcut;
    const std::string name = accelerator_text(shortcut);
    auto& r = shortcut_registry();
    int id = 0;
    {
        std::lock_guard lock(r.mutex);
        for (const auto& g : r.registrations) {
            if (g.shortcut != shortcut) continue;
            if (g.window != window)
                return "already_registered: " + name + " is registered by the window '" +
                       text::for_log(g.window, log::limits().name_bytes) + "'";
            if (g.active) return std::nullopt;
            return "already_registered: " + name + " is being registered";
        }
        // The limit counts pending entries and every window's entries together.
        if (r.registrations.size() >= shortcut_max_registrations)
            return "bad_request: at most " + std::to_string(shortcut_max_registrations) + " shortcuts are held at once";
        id = r.next_id++;
        // Added inactive before the grab, so a concurrent register of the same shortcut sees it
        // and presses are ignored until it is marked active.
        r.registrations.push_back({id, window, std::string(text), shortcut, false});
    }
    auto* keys = app::handle().desktop.key_watch;
    // The press callback captures only the id, so a removed registration is simply not found.
    std::optional<std::string> error = keys ? keys->grab_shortcut(id, shortcut, [id] { on_shortcut_pressed(id); })
                                            : std::optional<std::string>("there is no key facility");
    bool withdrawn = false;
    {
        std::lock_guard lock(r.mutex);
        auto it = std::find_if(r.registrations.begin(), r.registrations.end(), [id](const Registration& g) { return g.id == id; });
        withdrawn = it == r.registrations.end();  // the window let go of everything meanwhile
        // A failed grab drops its entry; a withdrawn entry that failed to grab needs no release.
        if (!withdrawn && error) r.registrations.erase(it);
        else if (!withdrawn) it->active = true;
    }
    if (error) {
        const std::string reason = text::for_log(*error, log::limits().name_bytes);
        log::line("[shortcut] " + name + " not available: " + reason);
        return "not_available: " + name + " not available: " + reason;
    }
    // The grab succeeded, but unregister_all skipped this entry while it was inactive, so it is
    // released here. keys is non-null here, since a null facility sets error.
    if (withdrawn) {
        if (auto release = keys->release_shortcut(id))
            log::line("[shortcut] " + name + " could not be let go: " + text::for_log(*release, log::limits().name_bytes));
        return "not_available: " + name + " was let go while it was being registered";
    }
    log::line("[shortcut] " + name + " registered for the window '" + text::for_log(window, log::limits().name_bytes) + "'");
    return std::nullopt;
}

// stable_partition keeps the order of the other windows' entries. Every active entry of this
// window is tried; the first failure is returned after the rest are attempted.
std::optional<std::string> unregister_all_shortcuts(const std::string& window) {
    std::vector<Registration> mine;
    {
        auto& r = shortcut_registry();
        std::lock_guard lock(r.mutex);
        auto keep = std::stable_partition(r.registrations.begin(), r.registrations.end(),
                                          [&](const Registration& g) { return g.window != window; });
        mine.assign(keep, r.registrations.end());
        r.registrations.erase(keep, r.registrations.end());
    }
    std::optional<std::string> first;
    auto* keys = app::handle().desktop.key_watch;
    for (const auto& g : mine) {
        if (!g.active || !keys) continue;  // one still being taken is let go by its registration
        if (auto error = keys->release_shortcut(g.id)) {
            const std::string reason = text::for_log(*error, log::limits().name_bytes);
            log::line("[shortcut] " + accelerator_text(g.shortcut) + " could not be let go: " + reason);
            if (!first) first = "not_available: " + accelerator_text(g.shortcut) + " could not be let go: " + reason;
        }
    }
    return first;
}

void install_shortcut_ops() {
    using namespace bridge;
    // The calling window, taken from the call context, becomes the owner that receives the press
    // events.
    register_bridge_op("shortcut_register", RunMode::blocking, [](const CallContext& ctx, const ordered_json& args) {
        if (!args.is_object()) return fail("bad_request: shortcut_register needs an object with the shortcut");
        auto shortcut = required_string(args, "shortcut");
        if (!shortcut.ok()) return fail("bad_request: shortcut_register needs the shortcut as a string");
        if (auto error = register_shortcut(ctx.window, shortcut.value)) return fail(*error);
        return ok();
    });
    register_bridge_op("shortcut_unregister_all", RunMode::blocking, [](const CallContext& ctx, const ordered_json&) {
        if (auto error = unregister_all_shortcuts(ctx.window)) return fail(*error);
        return ok();
    });
}

// Empties the registry without asking the key facility to release anything; next_id is not reset.
void forget_shortcuts_for_tests() {
    auto& r = shortcut_registry();
    std::lock_guard lock(r.mutex);
    r.registrations.clear();
}

}  // namespace kelvo::system
