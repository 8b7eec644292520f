#pragma once
// The safety net: stop requests checked again later, the rescue of a stuck or orphaned
// recording, the watchdog, Esc while a dictation is live, Speak a note and the quit.
#include <cstdint>
#include <functional>
#include <string>

#include "rescue/voice_state.h"

namespace kelvo::rescue {

// Asks the page to stop ("pill-action" "cancel") and makes sure it happens.
void stop_request(const std::string& reason);
// Checks `stop_check_after_ms` later, on a thread of its own, that the page moved on.
void arm_stop_watchdog(Phase phase, std::uint64_t run, const std::string& reason);
// Stop checks armed and not yet done (tests wait for them before their clock goes).
int stop_checks_pending();
// What the stop watchdog does when its time has come.
void check_stop(Phase armed_phase, std::uint64_t armed_run, const std::string& reason);

// Ends the recording, resets the gestures (unless busy), the voice state and the bar, and
// tells the page with `voice-rescue`.
void rescue(const std::string& reason);

// One watchdog tick.
void watchdog_tick();

// Esc as a global shortcut exactly while a dictation is live.
void set_escape_registration(bool on);

// A hands-free folder note for the remembered application (or finishing the one running).
void speak_a_note(const std::string& reason);

// "Quit Kelvo Flow": aborts the recording and ends the process, with the exit guard.
// `end_process` defaults to ending it with status 0; tests pass their own.
void quit(std::function<void()> end_process = {});

// `voice_state`: applies the page's report, then registers Esc while not idle.
void report_voice_state(const VoiceReport& report);

// Starts the watchdog and the system watch threads.
void start_watchdogs();

}  // namespace kelvo::rescue
