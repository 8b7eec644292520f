/*
 * Keeps one process-wide Handle behind a mutex, so set_handle and handle may be called from any
 * thread, and builds a Handle by borrowing raw pointers to the facilities a Backend owns, without
 * taking ownership of them.
 */
#include "app/handle.h"

#include <mutex>

#include "platform/backend.h"

namespace kelvo::app {
namespace {
std::mutex handle_mutex;
Handle current;
}  // namespace

void set_handle(const Handle& handle) {
    std::lock_guard lock(handle_mutex);
    current = handle;
}

Handle handle() {
    std::lock_guard lock(handle_mutex);
    // Returns a copy, so a later set_handle never changes a handle a caller already holds.
    return current;
}

Handle handle_for(platform::Backend& backend) {
    Handle h;
    h.shell = backend.shell.get();
    h.processes = backend.processes.get();
    h.clock = backend.clock.get();
    h.desktop = backend.desktop;
    h.keyring = backend.keyring.get();
    h.audio_input = backend.audio_input.get();
    h.speech = backend.speech.get();
    h.updater = backend.updater.get();
    h.notifications = backend.notifications.get();
    h.tray = backend.tray.get();
    h.transcripts = backend.transcripts.get();
    h.bar_panel = backend.bar_panel;
    return h;
}

}  // namespace kelvo::app
