/*
 * Polls the desktop permissions and the Secure Input holder, compares them with the last reported
 * status, and logs and emits system-watch on a change. The first tick always reports, as a full
 * summary line. The value is kept in shared().system_status, and status_reported marks whether
 * anything was stored there yet. A default status cannot show that on its own.
 */
#include "rescue/system_watch.h"

#include <atomic>

#include "app/events.h"
#include "app/handle.h"
#include "app/log.h"
#include "app/threads.h"
#include "platform/text/log_text.h"
#include "system/system_status.h"

namespace kelvo::rescue {
namespace {

// shared().system_status holds the value; this says whether one was reported at all.
std::atomic<bool> status_reported{false};

std::optional<SystemStatus> last_reported() {
    if (!status_reported.load()) return std::nullopt;
    return shared().system_status.read();
}

SystemStatus measure_now() {
    auto* permissions = app::handle().desktop.permissions;
    // Without a permissions facility the result is a default SystemStatus.
    return permissions ? system::measure_system_status(*permissions) : SystemStatus{};
}

std::string allowed(bool yes) { return yes ? "allowed" : "NOT ALLOWED"; }

void append(std::string& message, const std::string& part) {
    if (!message.empty()) message += "; ";
    message += part;
}

}  // namespace

std::optional<std::string> system_watch_message(const std::optional<SystemStatus>& last, const SystemStatus& now) {
    if (!last) {
        // First report, for example: "fn=allowed paste=NOT ALLOWED secure-input=off".
        return "fn=" + allowed(now.input_monitoring) + " paste=" + allowed(now.accessibility) +
               " secure-input=" + (now.secure_input_app ? "ON (" + *now.secure_input_app + ")" : std::string("off"));
    }
    std::string message;
    // Later reports list only the fields that changed, joined by "; ". Accessibility turning off
    // while Secure Input turns on gives two parts.
    if (now.input_monitoring != last->input_monitoring)
        append(message, now.input_monitoring ? "Input Monitoring allowed again: fn works in other apps"
                                             : "Input Monitoring turned OFF: fn won't work in other apps");
    if (now.accessibility != last->accessibility)
        append(message, now.accessibility ? "Accessibility allowed again: pasting works"
                                          : "Accessibility turned OFF: pasting is blocked");
    // The optionals are compared whole, so Secure Input moving from one application to another
    // also counts, and it names the new one.
    if (now.secure_input_app != last->secure_input_app)
        append(message, now.secure_input_app ? "Secure Input ON in " + *now.secure_input_app + ": fn may not reach Kelvo Flow"
                                             : std::string("Secure Input off"));
    if (message.empty()) return std::nullopt;
    return message;
}

nlohmann::ordered_json to_json(const SystemStatus& s) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["input_monitoring"] = s.input_monitoring;
    j["accessibility"] = s.accessibility;
    j["secure_input_app"] = s.secure_input_app ? nlohmann::ordered_json(*s.secure_input_app) : nlohmann::ordered_json(nullptr);
    return j;
}

SystemStatus last_or_measured_status() {
    if (auto last = last_reported()) return *last;
    return measure_now();
}

void system_watch_tick() {
    SystemStatus now = measure_now();
    // The name is bounded by for_log before the comparison, because the stored value was bounded
    // the same way. A raw name that for_log alters would otherwise differ from the stored one on
    // every tick.
    if (now.secure_input_app) now.secure_input_app = text::for_log(*now.secure_input_app, log::limits().name_bytes);
    auto message = system_watch_message(last_reported(), now);
    if (!message) return;
    auto* clock = app::handle().clock;
    const auto time = log::time_of_day(clock ? clock->wall_now() : std::chrono::system_clock::now());
    log::line("[watch " + time + "] " + *message + "\n");
    // The status is stored only when a message was produced, and the flag is set after the store.
    shared().system_status.update([&](SystemStatus& s) { s = now; });
    status_reported = true;
    events::emit("system-watch", to_json(now));
}

void start_system_watch(platform::Clock& clock, std::chrono::milliseconds period) {
    // The lambda captures clock by reference, so the caller's clock must outlive the watch thread.
    auto start = [&clock, period] { threads::start_long_running("system watch", period, clock, system_watch_tick); };
    const auto desktop = app::handle().desktop;
    // When the desktop offers when_loaded, the start waits for it; otherwise the thread starts
    // now.
    if (desktop.when_loaded) desktop.when_loaded(start);
    else start();
}

void forget_system_status_for_tests() {
    // Both the flag and the stored value are cleared, so the next tick reports again as a first
    // report.
    status_reported = false;
    shared().system_status.update([](SystemStatus& s) { s = SystemStatus{}; });
}

}  // namespace kelvo::rescue
