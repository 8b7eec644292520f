#pragma once
// The application handle: set once at start-up, it lets any thread reach the
// platform facilities (windows, events, programs, time, the desktop, the keyring).
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/keyring.h"
#include "platform/process_runner.h"
#include "platform/shell.h"

namespace kelvo::app {

struct Handle {
    platform::Shell* shell = nullptr;
    platform::ProcessRunner* processes = nullptr;
    platform::Clock* clock = nullptr;
    platform::Desktop desktop{};
    platform::Keyring* keyring = nullptr;
};

// Installs the handle. The process does this once; tests may install their own.
void set_handle(const Handle& handle);
// The installed handle, or one with null members before start-up.
Handle handle();

}  // namespace kelvo::app
