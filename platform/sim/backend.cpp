// The sim backend: every facility a scripted stand-in, reachable through `Backend::sim`.
#include "platform/backend.h"

#include "platform/sim/sim_audio_input.h"
#include "platform/sim/sim_bar_panel.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_keyring.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_microphone_control.h"
#include "platform/sim/sim_notifications.h"
#include "platform/sim/sim_process_runner.h"
#include "platform/sim/sim_speech.h"
#include "platform/sim/sim_transcripts.h"
#include "platform/sim/sim_updater.h"
#include "platform/scheduled_notifications.h"
#include "platform/sim/sim_tray.h"

namespace kelvo::platform {

Backend sim_backend(const SimBackendParams& params) {
    Backend b;
    auto clock = std::make_unique<SimClock>(params.follow_real_time);
    auto processes = std::make_unique<SimProcessRunner>();
    auto desktop = std::make_shared<SimDesktop>(*clock);
    auto microphone = std::make_unique<SimAudioInput>();
    auto speech = std::make_unique<SimSpeech>();
    auto updater = std::make_unique<SimUpdater>();
    auto keys = std::make_unique<SimKeys>(*clock);
    auto tray = std::make_unique<SimTray>();
    auto transcripts = std::make_unique<SimTranscripts>();
    auto bar_panel = std::make_unique<SimBarPanel>();

    SimSpeech::Script script;
    // The run's script has to set the speech authorisation before anything relies on it.
    script.auth_status = speech_status::not_determined;  // a run scripts it before relying on it
    speech->script(script);
    if (params.microphone_sound) play_sim_sound(*microphone, *params.microphone_sound);
    // Gives the microphone the sim clock, so each started stream gets a pacer thread that feeds it
    // in time.
    microphone->play_in_time(clock.get());

    auto notices = std::make_shared<SimNotifications>();
    // A null log makes the centre's log a no-op; an empty reminders_file keeps the schedule in
    // memory only. The centre holds a reference to the SimClock, whose address stays the same
    // after the unique_ptr moves into b.clock.
    b.notifications = std::make_unique<ScheduledNotifications>(*clock, notices, params.reminders_file, nullptr);

    // The raw pointers are taken before the owning pointers move into b; moving a unique_ptr
    // leaves the object where it is, so these stay valid while b owns them.
    b.sim = {clock.get(), processes.get(), desktop.get(), microphone.get(), speech.get(),
             updater.get(), notices.get(), keys.get(), tray.get(), transcripts.get(), bar_panel.get()};
    b.bar_panel = bar_panel.get();
    b.sim_bar_panel = std::move(bar_panel);
    b.desktop = desktop->desktop();
    // Set before `keys` is moved into b.sim_keys, while keys.get() still points at the object.
    b.desktop.key_watch = keys.get();
    b.sim_keys = std::move(keys);
    b.tray = std::move(tray);
    b.transcripts = std::move(transcripts);
    // Moving the shared_ptr into b keeps the SimDesktop alive alongside the other facilities b
    // owns.
    b.desktop_owner = std::move(desktop);
    b.clock = std::move(clock);
    b.processes = std::move(processes);
    b.keyring = std::make_unique<SimKeyring>();
    b.audio_input = std::move(microphone);
    b.speech = std::move(speech);
    b.updater = std::move(updater);
    return b;
}

}  // namespace kelvo::platform
