#pragma once
// The tray item: "Speak a note", "Stop listening", "Open Kelvo Flow", "Quit Kelvo Flow".
#include <string>
#include <vector>

#include "platform/tray.h"

namespace kelvo::rescue {

std::vector<platform::TrayMenuItem> menu_bar_items();

// What choosing an item does. Dictation work runs on a thread of its own.
void on_menu_item(const std::string& id);

// Shows the item through the handle's tray; logs when it cannot.
void create_menu_bar_item();

}  // namespace kelvo::rescue
