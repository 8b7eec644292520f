#pragma once
// The recogniser bridge's C interface: one streaming English recognition at a time in a
// process-wide slot. Strings are zero-terminated UTF-8; output buffers receive at most
// capacity - 1 text bytes and a zero byte, and the functions return the text bytes written.
// The recogniser is the application handle's `speech` facility; without one the status is
// "restricted" and nothing starts.
#include <cstdint>
#include <string>
#include <vector>


extern "C" {
int32_t kelvo_speech_auth_status(void);
void kelvo_speech_request_auth(void);
int32_t kelvo_speech_english_locale(char* buffer, int32_t capacity);
bool kelvo_speech_start(const char* locale, const char* hints);
void kelvo_speech_append(const float* samples, int32_t count, double sample_rate);
int32_t kelvo_speech_partial(char* buffer, int32_t capacity);
void kelvo_speech_end_audio(void);
// The final text's length, or -1 without a session, on a time-out or after an error.
int32_t kelvo_speech_finish(int32_t timeout_ms, char* buffer, int32_t capacity);
void kelvo_speech_cancel(void);
}

namespace kelvo::dictation {

// What kelvo_speech_finish answers without a final text (no session, a time-out, an error).
inline constexpr int32_t speech_no_final_text = -1;

// The user's locale (with "_" as "-") when its language is English, then the fixed English list.
std::vector<std::string> english_locale_candidates(const std::string& user_locale);

// Hints split at line feeds, empty pieces dropped, at most the first 100.
std::vector<std::string> contextual_strings(const std::string& hints);

}  // namespace kelvo::dictation
