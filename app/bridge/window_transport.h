#pragma once
// The bridge for the page in a desktop window: the shell hands over each message the
// page posts, and this answers it through the dispatcher, as the browser transport does.
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace kelvo::bridge {

// {"id": N, "cmd": NAME, "args": {...}} from the window labelled `label`. Answered
// exactly once through `reply` with the page's number for the call; a message without
// a usable number cannot be answered and is logged instead.
void on_window_message(const std::string& label, std::string_view message, const platform::PageReply& reply);

}  // namespace kelvo::bridge
