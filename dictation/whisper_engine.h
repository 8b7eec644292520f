#pragma once
// The local speech engine: whisper.cpp with one model and one decoding state for the process.
// Every operation needs the engine lock, so they are members of the lock's holder: the stop
// waits for it, live partials and the language probe only try it.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "dictation/model_files.h"
#include "dictation/outcome.h"

namespace kelvo::dictation {

struct DetectedLanguage {
    std::string code;         // a whisper language code such as "en"
    float probability = 0.0f;
};

struct Transcript {
    std::string text;
    std::string language;  // the code the decode used
};

class EngineLock {
public:
    static EngineLock wait();
    // Nothing when another thread holds the engine.
    static std::optional<EngineLock> try_take();

    // The model and its state, loaded on first use and kept; an error text when that fails.
    std::optional<std::string> ensure_loaded();
    // Ended early, as a failure, once *abort becomes true (the language probe).
    Outcome<DetectedLanguage> detect_language(std::span<const float> samples_16k,
                                              const std::atomic<bool>* abort = nullptr);
    // quick: greedy, ended early (its detection and encoder passes too) when *abort becomes true
    // (live partials); otherwise beam search, never ended early.
    // No language, or one whisper.cpp does not know, is detected on the same samples.
    Outcome<Transcript> transcribe(std::span<const float> samples_16k, const std::string& prompt,
                                   const std::optional<std::string>& language, bool quick,
                                   const std::atomic<bool>* abort = nullptr);

private:
    explicit EngineLock(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) {}
    std::unique_lock<std::mutex> lock_;
};

// The initial prompt for a decode in `language`: English only, and only when the prompt (up to a
// zero byte, where a C string ends) is not blank; the prompt is passed untrimmed.
std::optional<std::string> initial_prompt_for(const std::string& language, const std::string& prompt);

// max(N / 2, 4) for the N CPUs this process may use, but never more than N.
int engine_threads_for(int usable_cpus);
int engine_threads();
// The voice detector's threads inside a decode of `decode_threads` (no more than those).
int voice_detector_threads_for(int decode_threads);

// Start-up: loads the model on a thread of its own; a failure is logged as "[speech] {error}".
void start_prewarm();

// Tests only: where the model is looked for (nothing: this process's places), and an empty slot.
void set_model_places_for_tests(std::optional<ModelPlaces> places);
void unload_engine_for_tests();
// Tests only: runs each time whisper.cpp looks at an abort flag, just before the flag is read
// (inside the graphs of encoder and decoder passes). Null: nothing.
void set_abort_check_hook_for_tests(std::function<void()> hook);

}  // namespace kelvo::dictation

// voice_detector_threads_for, for the patched whisper.cpp.
extern "C" int kelvo_vad_threads(int decode_threads);
