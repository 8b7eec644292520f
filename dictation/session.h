#pragma once
// One dictation: start, live partials, stop with the final text, or abort. Each start begins a new
// session generation; every worker of a session ends once the generation moves on, and whatever
// a worker touches (the audio, the language guess, the recogniser) is tagged with its session.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dictation/outcome.h"
#include "dictation/whisper_engine.h"

namespace kelvo::dictation {

inline constexpr const char* default_final_prompt = "Saved Messages, add to folder, create folder";
inline constexpr const char* default_live_prompt = "Saved Messages, add to folder";

// Starts capture and the session's workers; returns at once and never waits (it may run on the
// window thread). When a thread cannot start it logs "[rec] couldn't start: {error}", leaves
// the flags idle and returns the error.
std::optional<std::string> start_recording();
// Stops and answers the transcript, "" for a recording too short to hear, or an error text
// ("MIC_SILENT" for nothing or only digital silence).
Outcome<std::string> stop_and_transcribe(const std::optional<std::string>& prompt);
// A partial transcript of the last 8 s; "" when there is too little, the engine is busy or the
// decode fails.
Outcome<std::string> live_partial(const std::optional<std::string>& prompt);
// Ends the session without a transcript; never waits for the stream.
void abort_recording();

// Line feeds become spaces, words are trimmed, empty ones dropped, the rest joined by line feeds.
std::string clean_speech_hints(const std::vector<std::string>& words);
void set_speech_hints(const std::vector<std::string>& words);
std::string speech_hints();

// Start-up: reads the English locale of the system recogniser once, on a thread of its own.
void start_english_locale_lookup();

// Tests only: forgets the language cache, the recogniser state and the English locale.
void reset_session_for_tests();
// Tests only: the early language probe's detector in place of the engine's, and a look at each
// of its ticks (the recorded seconds it saw); empty ones: the engine, nobody.
struct LanguageProbeHooks {
    std::function<Outcome<DetectedLanguage>(std::span<const float> samples_16k)> detect;
    std::function<void(float recorded_s)> on_tick;
};
void set_language_probe_hooks_for_tests(LanguageProbeHooks hooks);
// Tests only: a look into the stop right after it has ended the session, before it collects the
// recogniser's text.
struct StopHooks {
    std::function<void()> after_session_ends;
};
void set_stop_hooks_for_tests(StopHooks hooks);

}  // namespace kelvo::dictation
