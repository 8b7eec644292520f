#pragma once
// One backend's facilities, made in one place: `linux_backend` (the real desktop) or
// `sim_backend` (scripted stand-ins for a --sim run). The application installs them in its
// handle; no feature chooses or names a backend. What a builder needs from the application
// comes in as parameters.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_input.h"
#include "platform/bar_panel.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/keyring.h"
#include "platform/notification_centre.h"
#include "platform/process_runner.h"
#include "platform/shell.h"
#include "platform/sound_samples.h"
#include "platform/speech_facility.h"
#include "platform/transcript_script.h"
#include "platform/updater.h"
#include "platform/tray.h"

namespace kelvo::platform {

class SimAudioInput;
class SimBarPanel;
class SimClock;
class SimDesktop;
class SimKeys;
class SimNotifications;
class SimProcessRunner;
class SimSpeech;
class SimTranscripts;
class SimTray;
class SimUpdater;

// The sim backend's scriptable parts (the /sim endpoint drives them); all null otherwise.
struct SimParts {
    SimClock* clock = nullptr;
    SimProcessRunner* processes = nullptr;
    SimDesktop* desktop = nullptr;
    SimAudioInput* microphone = nullptr;
    SimSpeech* speech = nullptr;
    SimUpdater* updater = nullptr;
    SimNotifications* notifications = nullptr;
    SimKeys* keys = nullptr;
    SimTray* tray = nullptr;
    SimTranscripts* transcripts = nullptr;
    SimBarPanel* bar_panel = nullptr;
};

// Owns every facility; lives as long as the process (detached threads may use it until exit).
// Members are destroyed in reverse order, so the desktop goes before the runner and clock it uses.
struct Backend {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<ProcessRunner> processes;
    std::shared_ptr<void> desktop_owner;  // the object behind `desktop`'s pointers
    Desktop desktop;
    std::unique_ptr<Keyring> keyring;
    std::unique_ptr<AudioInput> audio_input;
    std::unique_ptr<SpeechFacility> speech;  // null: the system has no recogniser
    std::unique_ptr<Updater> updater;
    std::unique_ptr<NotificationCentre> notifications;  // reminders; uses the clock
    std::unique_ptr<Shell> shell;            // null until the application makes it (GTK or headless)
    std::unique_ptr<Tray> tray;              // null: no tray item
    std::unique_ptr<BarPanel> sim_bar_panel;  // the sim's bar window (the GTK shell owns the real one)
    BarPanel* bar_panel = nullptr;           // null: no bar window of our own
    std::unique_ptr<KeyWatch> sim_keys;      // the sim's key timeline (on Linux the desktop module owns its reader)
    std::unique_ptr<TranscriptScript> transcripts;  // written transcripts (sim only); null: the engine answers
    SimParts sim;
};

struct LinuxBackendParams {
    std::string main_window_title;           // how this program's own windows are told apart
    std::string home;                        // the user's home folder
    std::function<void()> microphone_probe;  // opens the microphone briefly, for the permission prompt
    std::function<void(const std::string& line)> log = {};  // the backend's own diagnostics, one line each
    std::string reminders_file = {};         // where the pending reminders are kept; empty: in memory
};
// The desktop facilities that need X11, AT-SPI or PulseAudio are loaded at their first use.
Backend linux_backend(const LinuxBackendParams& params);

struct SimBackendParams {
    bool follow_real_time = true;            // the sim clock moves with real time until told otherwise
    std::optional<SoundSamples> microphone_sound;  // what the microphone plays; nothing: it stays silent
    std::string reminders_file = {};         // where the pending reminders are kept; empty: in memory
};
Backend sim_backend(const SimBackendParams& params);

}  // namespace kelvo::platform
