#pragma once
// The application handle: set once at start-up, it lets any thread reach the platform
// facilities (windows, events, programs, time, the desktop, the keyring, the microphone, the
// system recogniser). Features reach them only through it, never by naming a backend.
#include "platform/audio_input.h"
#include "platform/bar_panel.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/keyring.h"
#include "platform/notification_centre.h"
#include "platform/process_runner.h"
#include "platform/shell.h"
#include "platform/speech_facility.h"
#include "platform/transcript_script.h"
#include "platform/updater.h"
#include "platform/tray.h"

namespace kelvo::platform {
struct Backend;
}

namespace kelvo::app {

struct Handle {
    platform::Shell* shell = nullptr;
    platform::ProcessRunner* processes = nullptr;
    platform::Clock* clock = nullptr;
    platform::Desktop desktop{};
    platform::Keyring* keyring = nullptr;
    platform::AudioInput* audio_input = nullptr;
    platform::SpeechFacility* speech = nullptr;  // null: no system recogniser ("restricted")
    platform::Updater* updater = nullptr;
    platform::NotificationCentre* notifications = nullptr;  // null: no notifications ("unavailable")
    platform::Tray* tray = nullptr;              // null: no tray item
    platform::TranscriptScript* transcripts = nullptr;  // null: the speech engine answers (always on Linux)
    platform::BarPanel* bar_panel = nullptr;     // null: no bar window of our own (a page in a browser)
};

// Installs the handle. The process does this once; tests may install their own.
void set_handle(const Handle& handle);
// The installed handle, or one with null members before start-up.
Handle handle();

// A handle over every facility of `backend`, which must outlive its use.
Handle handle_for(platform::Backend& backend);

}  // namespace kelvo::app
