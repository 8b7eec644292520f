/*
 * Restarts into the installed version: a hook is set to run after the exit guard's quit, and only
 * inside that hook is the updater asked to relaunch, with the reason logged when the start fails.
 */
#include "updater/restart.h"

#include "app/exit_guard.h"
#include "app/handle.h"
#include "app/log.h"
#include "platform/text/log_text.h"

namespace kelvo::updater {

void restart(platform::Clock& clock, std::function<void()> end_process) {
    log::line("[update] restarting into the new version\n");
    // The hook is set before the quit begins, so it is already in place when the guard ends the
    // process.
    exit_guard::set_after_exit([] {
        auto* updater = app::handle().updater;
        const std::string why = updater ? updater->relaunch() : std::string("this build has no updater");
        // relaunch returns only when the new program could not be started.
        if (!why.empty()) log::line("[update] cannot restart: " + text::for_log(why, log::limits().name_bytes));
    });
    exit_guard::quit_from_menu(clock, std::move(end_process));
}

}  // namespace kelvo::updater
