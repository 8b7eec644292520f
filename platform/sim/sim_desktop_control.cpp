/*
 * Turns JSON requests of the sim control endpoint into calls on a SimDesktop. sim_desktop_op picks
 * a handler by exact op name, and each handler reads only the keys it knows, scripts the desktop
 * through its setters and then answers from what the desktop reports afterwards, so a reply shows
 * the state just scripted. Checks are made key by key as each is applied, so in front_app an "app"
 * already set stays set when a later "running" is rejected.
 */
#include "platform/sim/sim_desktop_control.h"

#include "platform/text/utf16.h"

namespace kelvo::platform {
namespace {

using nlohmann::json;

// Every rejection has ok false, null data and an error text that begins with "bad_request: ".
SimReply bad(std::string error) { return {false, nullptr, "bad_request: " + std::move(error)}; }

// A missing key and a key that is not a string both give nothing, so a number given for "role" is
// ignored rather than rejected.
std::optional<std::string> opt_string(const json& r, const char* key) {
    auto it = r.find(key);
    if (it == r.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// {"name", "bundle_id", "pid", "window"}, or nothing when it is not an app.
std::optional<FrontApp> app_from(const json& v) {
    // Missing fields keep their defaults: name and bundle_id become empty, and pid and window stay
    // as FrontApp leaves them.
    if (!v.is_object()) return std::nullopt;
    FrontApp app;
    app.name = v.value("name", std::string());
    app.bundle_id = v.value("bundle_id", std::string());
    const auto pid = v.find("pid");
    if (pid != v.end() && pid->is_number_integer()) app.pid = pid->get<int>();
    const auto window = v.find("window");
    // The window is taken only when it is an unsigned integer, so a negative window is ignored,
    // while pid accepts any integer.
    if (window != v.end() && window->is_number_unsigned()) app.window = window->get<WindowId>();
    return app;
}

// Writes the same four keys that app_from reads, so an app in a reply can be sent back as a
// request.
json app_json(const FrontApp& a) {
    return {{"name", a.name}, {"bundle_id", a.bundle_id}, {"pid", a.pid}, {"window", a.window}};
}

// "app": null clears the front app, and "error" then gives the text the front query reports.
// Without "app" the front app is left as it was.
SimReply front_app(SimDesktop& d, const json& r) {
    if (auto it = r.find("app"); it != r.end()) {
        if (!it->is_null() && !it->is_object()) return bad("app must be an object or null");
        d.set_front(app_from(*it), r.value("error", std::string("No frontmost application")));
    }
    if (auto it = r.find("main_window_focused"); it != r.end() && it->is_boolean()) d.set_main_window_focused(*it);
    if (auto it = r.find("running"); it != r.end()) {
        if (!it->is_array()) return bad("running must be an array of apps");
        std::vector<FrontApp> apps;
        // Entries of "running" that are not objects are dropped without an error.
        for (const auto& a : *it)
            if (auto app = app_from(a)) apps.push_back(*app);
        const double delay = r.value("activation_delay_ms", 0.0);
        // The negated test also rejects NaN. Fractions pass and are truncated by the cast, so 2.7
        // becomes 2 ms.
        if (!(delay >= 0 && delay <= 60'000)) return bad("activation_delay_ms must be 0 to 60000");
        d.set_running(std::move(apps), std::chrono::milliseconds(static_cast<long long>(delay)));
    }
    auto q = d.front_app();
    // The reply is the front app as the facility reports it now, or null when there is none.
    return {true, q.app ? app_json(*q.app) : json(nullptr), {}};
}

// Replaces the whole scripted element for the pid, so any field left out takes its SimElement
// default.
SimReply focused_element(SimDesktop& d, const json& r) {
    const auto pid = r.find("pid");
    if (pid == r.end() || !pid->is_number_integer()) return bad("focused_element needs a pid");
    SimElement e;
    e.error = r.value("error", 0);
    e.role = opt_string(r, "role");
    e.subrole = opt_string(r, "subrole");
    e.placeholder = opt_string(r, "placeholder");
    e.description = opt_string(r, "description");
    e.title = opt_string(r, "title");
    // The UTF-8 text is stored as UTF-16, the form in which SimElement keeps values.
    if (auto v = opt_string(r, "value")) e.value = text::utf8_to_utf16(*v);
    // A missing or null range leaves the element without one. Otherwise it must be exactly two
    // integers.
    if (auto range = r.find("range"); range != r.end() && !range->is_null()) {
        if (!range->is_array() || range->size() != 2 || !(*range)[0].is_number_integer() ||
            !(*range)[1].is_number_integer())
            return bad("range must be [location, length]");
        e.range = TextRange{(*range)[0].get<long long>(), (*range)[1].get<long long>()};
    }
    e.counts_characters = r.value("counts_characters", false);
    e.hangs = r.value("hangs", false);
    d.set_element(pid->get<int>(), e);
    return {true, nullptr, {}};
}

// With "set" the clipboard is replaced before it is read back. Without it the op only reads.
SimReply clipboard(SimDesktop& d, const json& r) {
    if (auto text = opt_string(r, "set")) d.set_clipboard(*text);
    return {true, json{{"text", d.clipboard()}}, {}};
}

// Answers every keystroke and activation recorded so far, with times converted to milliseconds by
// sim_clock_ms.
SimReply keystrokes(SimDesktop& d) {
    json keys = json::array(), activations = json::array();
    for (const auto& k : d.keystrokes())
        keys.push_back({{"down", k.down}, {"front_bundle_id", k.front_bundle_id}, {"at_ms", sim_clock_ms(k.at)}});
    for (const auto& a : d.activations()) activations.push_back({{"by", a.by}, {"target", a.target}, {"window", a.window}});
    return {true, json{{"keys", keys}, {"activations", activations}}, {}};
}

// Starts from the current state, so only the keys given change, and values of the wrong type are
// ignored.
SimReply permissions(SimDesktop& d, const json& r) {
    auto p = d.permission_state();
    for (auto [key, slot] : {std::pair{"accessibility", &p.accessibility}, std::pair{"post_event", &p.post_event},
                             std::pair{"listen_event", &p.listen_event}, std::pair{"requests_grant", &p.requests_grant}})
        if (auto it = r.find(key); it != r.end() && it->is_boolean()) *slot = it->get<bool>();
    // A non-integer is ignored, so this op cannot make the microphone state empty.
    if (auto it = r.find("microphone"); it != r.end() && it->is_number_integer()) p.microphone = it->get<int>();
    if (auto it = r.find("speech"); it != r.end() && it->is_number_integer()) p.speech = it->get<int>();
    // Any value that is not a string, null included, clears the secure input app.
    if (auto it = r.find("secure_input_app"); it != r.end())
        p.secure_input_app = it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    d.set_permissions(p);
    // The reply carries the three booleans and the prompts, but not the microphone, speech or
    // secure input values.
    return {true,
            json{{"accessibility", p.accessibility},
                 {"post_event", p.post_event},
                 {"listen_event", p.listen_event},
                 {"prompts", d.prompts()}},
            {}};
}

}  // namespace

std::optional<SimReply> sim_desktop_op(SimDesktop& desktop, const std::string& op, const json& request) {
    if (op == "front_app") return front_app(desktop, request);
    if (op == "focused_element") return focused_element(desktop, request);
    if (op == "clipboard") return clipboard(desktop, request);
    if (op == "keystrokes") return keystrokes(desktop);
    if (op == "permissions") return permissions(desktop, request);
    return std::nullopt;
}

}  // namespace kelvo::platform
