/*
 * Builds the tray item's menu and turns a chosen item id into an action. "note" and "stop" run on
 * one-shot threads, "open" shows the main window through the handle's shell when there is one, and
 * "quit" runs at once. create_menu_bar_item draws the microphone icon and logs any error the tray
 * returns.
 */
#include "rescue/menu_bar.h"

#include "app/handle.h"
#include "app/log.h"
#include "app/threads.h"
#include "platform/text/log_text.h"
#include "rescue/menu_icon.h"
#include "rescue/rescue.h"

namespace kelvo::rescue {
namespace {

void log_icon_not_shown(const std::string& error) {
    // The error text is bounded by text::for_log with the log's name_bytes limit before it is
    // written.
    log::line("[rescue] menu-bar icon not shown: " + text::for_log(error, log::limits().name_bytes) + "\n");
}

}  // namespace

std::vector<platform::TrayMenuItem> menu_bar_items() {
    // Each id here must match a branch of on_menu_item. The two entries with an empty id match no
    // branch, so choosing one does nothing.
    return {{"note", "Speak a note"}, {"", ""}, {"stop", "Stop listening"}, {"open", "Open Kelvo Flow"}, {"", ""},
            {"quit", "Quit Kelvo Flow"}};
}

void on_menu_item(const std::string& id) {
    if (id == "note") {
        threads::start_one_shot("speak a note", [] { speak_a_note("menu bar"); });
    } else if (id == "stop") {
        threads::start_one_shot("stop request", [] { stop_request("menu"); });
    } else if (id == "open") {
        if (auto* shell = app::handle().shell) shell->show_window("main");
    } else if (id == "quit") {
        quit();
    }
}

void create_menu_bar_item() {
    auto* tray = app::handle().tray;
    if (!tray) {
        log::line("[rescue] menu-bar icon not shown: no tray on this desktop\n");
        return;
    }
    platform::TrayIcon icon{"kelvo-flow", "Kelvo Flow", menu_icon_size, microphone_icon_alpha()};
    // log_icon_not_shown is handed to the tray next to the item handler, and an error returned
    // right away is logged through it too.
    if (auto error = tray->show(icon, menu_bar_items(), {on_menu_item, log_icon_not_shown})) log_icon_not_shown(*error);
}

}  // namespace kelvo::rescue
