/*
 * Registers the bridge handlers for system integration and provides two setup steps that depend on
 * the handle's desktop facilities. Most handlers are wrapped by `with`, which looks a facility up
 * on the application handle at each call and answers no_desktop when it is absent, so no handler
 * keeps a facility pointer between calls. The permission commands go through report, which needs
 * both the permissions and the settings facility. install_commands also installs the open-link
 * command and the shortcut operations. write_permission_report logs at once, or, when facilities
 * load at first use, defers the log line until they have loaded.
 */
#include "system/commands.h"

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "app/handle.h"
#include "app/log.h"
#include "app/threads.h"
#include "system/dictation_key.h"
#include "system/global_shortcuts.h"
#include "system/open_link.h"
#include "system/permission_report.h"

namespace kelvo::system {
namespace {

using bridge::Answer;
using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using bridge::RunMode;
using nlohmann::ordered_json;

// The error every command answers when the facility it needs is missing.
constexpr const char* no_desktop = "not_available: the desktop facilities are not running";

// The start and stop sounds stay quiet beside the user's own audio.
constexpr double dictation_sound_volume = 0.35;

// The command bodies below need the facility they name; without it they answer `no_desktop`.
template <class Facility, class Body>
bridge::Handler with(Facility* platform::Desktop::*member, Body body) {
    return [member, body](const CallContext&, const ordered_json& args) -> Answer {
        auto* facility = app::handle().desktop.*member;
        if (!facility) return fail(no_desktop);
        return body(*facility, args);
    };
}

// Only the four panes the page has a use for; anything else shows Accessibility.
std::string_view privacy_pane(const std::string& pane) {
    // For example, "Camera" or "" opens the Accessibility pane instead.
    if (pane == "Microphone" || pane == "Accessibility" || pane == "ListenEvent" || pane == "SpeechRecognition")
        return pane;
    return "Accessibility";
}

Answer report(bool request, const std::string* kind) {
    // A copy of the desktop record, so both facility pointers are checked and used from the same
    // snapshot.
    const auto d = app::handle().desktop;
    if (!d.permissions || !d.settings) return fail(no_desktop);
    // A given kind asks for that one permission, and the request flag is then unused. Without a
    // kind, the whole report is built, and request decides whether it also asks.
    return ok(to_json(kind ? request_permission(*d.permissions, *d.settings, *kind)
                           : permission_report(*d.permissions, *d.settings, request)));
}

}  // namespace

void install_commands() {
    using platform::Desktop;
    install_open_link_command();
    install_shortcut_ops();
    // Needs no facility, so it runs at once and never answers no_desktop.
    bridge::register_handler("platform_info", RunMode::at_once, [](const CallContext&, const ordered_json&) {
        ordered_json info = ordered_json::object();
        info["os"] = platform_os();
        info["dictation_key"] = dictation_key().label;
        return ok(std::move(info));
    });
    bridge::register_handler("check_accessibility", RunMode::blocking,
                             with(&Desktop::permissions, [](platform::Permissions& p, const ordered_json& args) {
                                 // A missing or non-boolean "prompt" fails with the argument
                                 // helper's own error text.
                                 auto prompt = bridge::required_bool(args, "prompt");
                                 if (!prompt.ok()) return fail(prompt.error);
                                 return ok(p.accessibility_trusted(prompt.value));
                             }));
    bridge::register_handler("permission_status", RunMode::blocking, [](const CallContext&, const ordered_json& args) {
        auto request = bridge::required_bool(args, "request");
        if (!request.ok()) return fail(request.error);
        // A null kind selects the full report.
        return report(request.value, nullptr);
    });
    bridge::register_handler("request_permission", RunMode::blocking, [](const CallContext&, const ordered_json& args) {
        auto kind = bridge::required_string(args, "kind");
        if (!kind.ok()) return fail(kind.error);
        // request is passed as false, but report ignores it whenever a kind is given.
        return report(false, &kind.value);
    });
    bridge::register_handler("request_microphone", RunMode::blocking,
                             with(&Desktop::permissions, [](platform::Permissions& p, const ordered_json&) {
                                 p.start_microphone_probe();
                                 return ok();
                             }));
    bridge::register_handler("open_privacy_settings", RunMode::blocking,
                             with(&Desktop::settings, [](platform::SystemSettings& s, const ordered_json& args) {
                                 auto pane = bridge::required_string(args, "pane");
                                 if (!pane.ok()) return fail(pane.error);
                                 s.open_privacy(privacy_pane(pane.value));
                                 return ok();
                             }));
    bridge::register_handler("open_accessibility_settings", RunMode::blocking,
                             with(&Desktop::settings, [](platform::SystemSettings& s, const ordered_json&) {
                                 s.open_accessibility();
                                 return ok();
                             }));
    bridge::register_handler("open_sound_settings", RunMode::blocking,
                             with(&Desktop::settings, [](platform::SystemSettings& s, const ordered_json&) {
                                 s.open_sound_input();
                                 return ok();
                             }));
    bridge::register_handler("open_macos_keyboard_settings", RunMode::blocking,
                             with(&Desktop::settings, [](platform::SystemSettings& s, const ordered_json&) {
                                 s.open_keyboard();
                                 return ok();
                             }));
    bridge::register_handler("fix_macos_fn_key", RunMode::blocking,
                             with(&Desktop::settings, [](platform::SystemSettings& s, const ordered_json&) {
                                 s.free_fn_key();
                                 return ok();
                             }));
    bridge::register_handler("set_launch_at_login", RunMode::blocking,
                             with(&Desktop::login, [](platform::LoginItem& login, const ordered_json& args) {
                                 auto enabled = bridge::required_bool(args, "enabled");
                                 if (!enabled.ok()) return fail(enabled.error);
                                 auto error = login.set_enabled(enabled.value);
                                 // set_enabled answers an error text on failure, and that text is
                                 // passed to the page unchanged.
                                 return error ? fail(*error) : ok();
                             }));
    bridge::register_handler("play_dictation_sound", RunMode::at_once,
                             with(&Desktop::sounds, [](platform::SoundPlayer& player, const ordered_json& args) {
                                 auto kind = bridge::required_string(args, "kind");
                                 if (!kind.ok()) return fail(kind.error);
                                 // Any kind other than exactly "start", including a misspelling,
                                 // plays the stop sound.
                                 const bool start = kind.value == "start";
                                 player.play(start ? platform::DictationSound::start : platform::DictationSound::stop,
                                             dictation_sound_volume);
                                 return ok();
                             }));
}

// Without a settings facility this does nothing and logs nothing.
void free_fn_key_for_dictation() {
    if (auto* settings = app::handle().desktop.settings) settings->free_fn_key();
}

void write_permission_report() {
    const auto d = app::handle().desktop;
    if (!d.permissions || !d.settings) return;
    // Without a when_loaded hook, the facilities are already usable, so the line is written
    // immediately on this thread.
    if (!d.when_loaded) {
        log::line(permission_log_line(*d.permissions, *d.settings));
        return;
    }
    // Facilities loaded at first use are not loaded for a log line: it is written after that
    // use, on a thread of its own so the use is not slowed by the microphone question.
    d.when_loaded([] {
        threads::start_one_shot("permission report", [] {
            // The desktop record is read again because the facilities may differ from the snapshot
            // taken when this was scheduled.
            const auto now = app::handle().desktop;
            if (now.permissions && now.settings) log::line(permission_log_line(*now.permissions, *now.settings));
        });
    });
}

}  // namespace kelvo::system
