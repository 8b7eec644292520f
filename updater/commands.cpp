/*
 * Connects the updater to the bridge and to start-up. install_commands registers three handlers:
 * one reads the shared update state, one runs a whole check on a blocking call, and one restarts
 * through the exit guard. start tidies what an earlier installation left, then hands run_check_now
 * to the background schedule.
 */
#include "updater/commands.h"

#include "app/bridge/handlers.h"
#include "app/handle.h"
#include "app/log.h"
#include "platform/text/log_text.h"
#include "updater/restart.h"
#include "updater/update_check.h"
#include "updater/update_schedule.h"
#include "updater/update_state.h"

namespace kelvo::updater {

void install_commands() {
    using bridge::RunMode;
    // Registered as at_once because it only copies the state under its lock and does no network
    // work.
    bridge::register_handler("update_state", RunMode::at_once, [](const bridge::CallContext&, const nlohmann::ordered_json&) {
        return bridge::ok(to_json(current_state()));
    });
    bridge::register_handler("update_check", RunMode::blocking, [](const bridge::CallContext&, const nlohmann::ordered_json&) {
        return bridge::ok(to_json(run_check_now()));
    });
    bridge::register_handler("update_restart", RunMode::blocking, [](const bridge::CallContext&, const nlohmann::ordered_json&) {
        auto* clock = app::handle().clock;
        // The restart needs a clock to time the quit, so without one the call fails with a reason
        // and nothing is started.
        if (!clock) return bridge::fail("not_available: no clock to time the exit");
        restart(*clock);
        return bridge::ok();
    });
}

void start() {
    const app::Handle h = app::handle();
    // Without an updater there is nothing to schedule (a handle made for a test of something else).
    if (!h.clock || !h.updater) return;
    // tidy_previous reports what it did as text; empty text means nothing is logged, and other
    // text is cut to the log's name length.
    if (auto done = h.updater->tidy_previous(); !done.empty())
        log::line("[update] " + text::for_log(done, log::limits().name_bytes));
    start_schedule(*h.clock, [] { run_check_now(); });
}

}  // namespace kelvo::updater
