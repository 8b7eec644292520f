#pragma once
// The parameters of one whisper.cpp decode: the library's defaults for the strategy (greedy for
// live partials, beam search for the final text), then ours.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include <whisper.h>

namespace kelvo::dictation {

// The record points into `language`, `initial_prompt` and `voice_detector`, which must outlive
// it; `abort` ends a quick decode early (a final one has no abort callback).
whisper_full_params decode_parameters(bool quick, const std::string& language,
                                      const std::optional<std::string>& initial_prompt,
                                      const std::optional<std::string>& voice_detector,
                                      const std::atomic<bool>* abort);

// Tests only: sees each decode's parameters just before it runs (null: nobody).
void set_decode_observer_for_tests(std::function<void(const whisper_full_params&)> observer);

}  // namespace kelvo::dictation
