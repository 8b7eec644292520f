/*
 * Measures the permissions dictation needs through the platform `Permissions` and `SystemSettings`
 * and, when asked, starts the system requests for the missing ones. `permission_report` measures
 * and requests in one pass. `request_permission` asks for one kind, then measures with requesting
 * off so nothing else is asked. `permission_log_line` reads the same values without asking.
 * Authorisation numbers become "not_asked", "allowed" or "denied" through `status_text`.
 */
#include "system/permission_report.h"

namespace kelvo::system {
namespace {

namespace auth = platform::authorisation;

// Spelled as JSON booleans for the log line.
const char* yes_no(bool b) { return b ? "true" : "false"; }

}  // namespace

nlohmann::ordered_json to_json(const PermissionReport& r) {
    // The keys come out in this order because `ordered_json` keeps insertion order.
    return {{"accessibility", r.accessibility},
            {"input_monitoring", r.input_monitoring},
            {"microphone", r.microphone},
            {"speech", r.speech},
            {"dictation_on_fn", r.dictation_on_fn}};
}

std::string status_text(std::optional<int> authorisation) {
    // An empty optional counts as not asked, like the not-determined value; any value that is
    // neither that nor authorised gives "denied".
    if (!authorisation || *authorisation == auth::not_determined) return "not_asked";
    return *authorisation == auth::authorised ? "allowed" : "denied";
}

PermissionReport permission_report(platform::Permissions& p, platform::SystemSettings& settings, bool request) {
    PermissionReport r;
    r.microphone = status_text(p.microphone_authorisation());
    // The status was read before the probe starts, so the report from a requesting call still says
    // not_asked for the microphone; speech below works the same way.
    if (request && r.microphone == "not_asked") p.start_microphone_probe();

    const int speech = p.speech_authorisation();
    if (speech == auth::not_determined && request) p.request_speech_authorisation();
    r.speech = status_text(speech);

    // The request flag is passed through to the trust check. Accessibility is true only when the
    // process is trusted and may post events, possibly after a request; an untrusted process never
    // asks to post.
    if (p.accessibility_trusted(request)) {
        bool post = p.post_event_allowed();
        if (!post && request) post = p.request_post_event();
        r.accessibility = post;
    }

    r.input_monitoring = p.listen_event_allowed();
    // Input monitoring takes the request's answer when it was missing.
    if (!r.input_monitoring && request) r.input_monitoring = p.request_listen_event();

    r.dictation_on_fn = settings.dictation_on_fn();
    return r;
}

PermissionReport request_permission(platform::Permissions& p, platform::SystemSettings& settings,
                                    const std::string& kind) {
    if (kind == "speech") {
        if (p.speech_authorisation() == auth::not_determined) p.request_speech_authorisation();
    } else if (kind == "microphone") {
        const auto mic = p.microphone_authorisation();
        if (!mic || *mic == auth::not_determined) p.start_microphone_probe();
    } else if (kind == "accessibility") {
        // Posting is requested only once the process is trusted; the trust check here always asks.
        if (p.accessibility_trusted(true) && !p.post_event_allowed()) p.request_post_event();
    } else if (kind == "input_monitoring") {
        if (!p.listen_event_allowed()) p.request_listen_event();
    }
    // Measured with requesting off, so this call asks for at most the one kind.
    return permission_report(p, settings, false);
}

std::string permission_log_line(platform::Permissions& p, platform::SystemSettings& settings) {
    // Unlike the report, the line shows trust and posting separately: a trusted process not
    // allowed to post reads true, then false.
    const bool trusted = p.accessibility_trusted(false);
    const bool post = p.post_event_allowed();
    const bool listen = p.listen_event_allowed();
    const std::string mic = status_text(p.microphone_authorisation());
    const std::string speech = status_text(p.speech_authorisation());
    const bool dictation = settings.dictation_on_fn();
    return std::string("Kelvo Flow: accessibility allowed = ") + yes_no(trusted) +
           ", keystrokes (paste) allowed = " + yes_no(post) +
           ", input monitoring (Fn in other apps) allowed = " + yes_no(listen) + ", microphone = " + mic +
           ", speech recognition = " + speech + ", Apple Dictation on fn = " + yes_no(dictation);
}

}  // namespace kelvo::system
