/*
 * Implements the recogniser bridge's C functions around one Session kept in a process-wide slot
 * behind a mutex. kelvo_speech_start cancels whatever session is running, starts a task on the
 * handle's speech facility and publishes the new Session in the slot. The append, partial,
 * end_audio and finish functions each take a shared_ptr copy of the slot, so a concurrent cancel
 * or start cannot free the session while they use it. The task's result callback holds only a
 * weak_ptr and stores the latest text and flags under the session's lock. It then releases the
 * semaphore that finish waits on, and finish empties the slot only if it still holds that same
 * session.
 */
#include "speech_bridge/speech_bridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <utility>

#include "app/handle.h"

namespace kelvo::dictation {
namespace {

using platform::SpeechResult;
using platform::SpeechTask;
namespace speech_status = platform::speech_status;

constexpr std::size_t max_contextual_strings = 100;

// One recognition: the recogniser's task, the newest text it reported and the signal finish waits
// for.
struct Session {
    std::unique_ptr<SpeechTask> task;

    std::mutex lock;  // guards text, got_final and failed
    std::string text;
    bool got_final = false;
    bool failed = false;
    // Once got_final or failed is set, every later result releases again, so the count can pass
    // one; finish takes at most one.
    std::counting_semaphore<INT_MAX> done{0};  // one signal per final result or error

    std::mutex audio;  // serialises appends and guards the format's rate
    std::optional<double> format_rate;
};

platform::SpeechFacility* facility() { return app::handle().speech; }

// Allocated once and never freed, so the mutex and the slot still exist for calls that arrive
// during static destruction.
std::mutex& slot_mutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::shared_ptr<Session>& bridge_slot() {  // guarded by slot_mutex()
    static auto* s = new std::shared_ptr<Session>();
    return *s;
}

// The copy keeps the session alive for the caller even if the slot is emptied right after the lock
// is dropped.
std::shared_ptr<Session> current() {
    std::lock_guard lock(slot_mutex());
    return bridge_slot();
}

// Empties the slot if it still holds `session` (any session when null) and cancels that task.
void close_session(const std::shared_ptr<Session>& session) {
    std::shared_ptr<Session> taken;
    {
        std::lock_guard lock(slot_mutex());
        // With a null argument, whatever the slot holds is taken out; with a session, the slot is
        // emptied only when it holds that exact session.
        if (!session || bridge_slot() == session) taken = std::move(bridge_slot());
    }
    // When the slot already holds a newer session, the given one is still cancelled and the newer
    // one is left untouched.
    if (!taken && session) taken = session;
    if (taken && taken->task) taken->task->cancel();
}

int32_t copy_out(const std::string& text, char* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return 0;  // not even room for the zero byte
    // For example, capacity 5 and text "hello world" (11 bytes) give n = min(11, 4) = 4, so "hell"
    // and a zero byte are written and 4 is returned.
    const auto n = static_cast<int32_t>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1));
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

// Runs from the task's callback; the weak pointer means a session dropped from the slot and
// released everywhere simply ignores late results.
void on_result(const std::weak_ptr<Session>& weak, const SpeechResult& result) {
    auto session = weak.lock();
    if (!session) return;
    bool signal = false;
    {
        std::lock_guard lock(session->lock);
        if (result.text) {
            // Each result replaces the stored text rather than adding to it. An error without text
            // keeps the earlier text, but finish then reports no final text unless a final already
            // arrived.
            session->text = *result.text;
            if (result.is_final) session->got_final = true;
        }
        if (result.error) session->failed = true;
        signal = session->got_final || session->failed;
    }
    // Released after the lock is dropped, so a waiter that wakes can take the lock at once.
    if (signal) session->done.release();
}

}  // namespace

// For example, "en_AU" gives "en-AU" and then the eight fixed entries, so en-AU appears twice;
// "fr_FR" or "" gives only the fixed eight.
std::vector<std::string> english_locale_candidates(const std::string& user_locale) {
    std::vector<std::string> out;
    std::string dashed = user_locale;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    const auto language = dashed.substr(0, dashed.find('-'));
    if (language == "en" && !dashed.empty()) out.push_back(dashed);
    for (const char* l : {"en-GB", "en-US", "en-AU", "en-CA", "en-IE", "en-IN", "en-NZ", "en-ZA"}) out.emplace_back(l);
    return out;
}

// For example, "a\n\nb" pushes "a" (at 0, end 1), skips the empty piece (at 2, end 2), pushes "b"
// (at 3, end 4), then stops at 5. The <= lets the text after the last line feed be read.
std::vector<std::string> contextual_strings(const std::string& hints) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= hints.size() && out.size() < max_contextual_strings) {
        const auto end = std::min(hints.find('\n', at), hints.size());
        if (end > at) out.push_back(hints.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace kelvo::dictation

using namespace kelvo::dictation;

// Nothing may unwind through the C interface: every body answers its failure value instead.

int32_t kelvo_speech_auth_status(void) {
    try {
        auto* f = facility();
        if (!f) return speech_status::restricted;
        const int status = f->auth_status();
        // Any value the facility answers outside the known range is reported as denied.
        return status >= speech_status::not_determined && status <= speech_status::authorised ? status
                                                                                              : speech_status::denied;
    } catch (...) {
        return speech_status::denied;
    }
}

void kelvo_speech_request_auth(void) {
    try {
        if (auto* f = facility()) f->request_auth();
    } catch (...) {
    }
}

int32_t kelvo_speech_english_locale(char* buffer, int32_t capacity) {
    try {
        if (auto* f = facility()) {
            // The candidates are tried in order; the first the facility recognises on the device
            // is written out. With none, or on any failure, the empty string is written and 0 is
            // returned.
            for (const auto& candidate : english_locale_candidates(f->user_locale()))
                if (f->recognises_on_device(candidate)) return copy_out(candidate, buffer, capacity);
        }
    } catch (...) {
    }
    return copy_out("", buffer, capacity);
}

bool kelvo_speech_start(const char* locale, const char* hints) {
    try {
        // The previous session is cancelled before any check, so even a failed start ends it.
        close_session(nullptr);
        auto* f = facility();
        if (!f || !locale || kelvo_speech_auth_status() != speech_status::authorised) return false;
        if (!f->recognises_on_device(locale)) return false;
        auto session = std::make_shared<Session>();
        std::weak_ptr<Session> weak = session;
        session->task = f->start_task(locale, contextual_strings(hints ? hints : ""),
                                      [weak](const SpeechResult& r) { on_result(weak, r); });
        // Without a task, the new session is dropped here and the slot stays empty from the cancel
        // above.
        if (!session->task) return false;
        // Another start may have filled the slot since the cancel above: that session is
        // cancelled, never overwritten and left running where nobody can reach it.
        std::shared_ptr<Session> replaced;
        {
            std::lock_guard lock(slot_mutex());
            replaced = std::exchange(bridge_slot(), std::move(session));
        }
        if (replaced && replaced->task) replaced->task->cancel();
        return true;
    } catch (...) {
        return false;
    }
}

void kelvo_speech_append(const float* samples, int32_t count, double sample_rate) {
    try {
        // Written as !(sample_rate > 0) so a NaN rate is rejected along with zero and negative
        // rates.
        if (!samples || count <= 0 || !(sample_rate > 0)) return;
        auto session = current();
        if (!session || !session->task) return;
        // Appends to one session are serialised; a newer session has its own mutex and never waits
        // on this one.
        std::lock_guard lock(session->audio);
        if (session->format_rate != sample_rate) session->format_rate = sample_rate;
        session->task->append({samples, static_cast<std::size_t>(count)}, sample_rate);
    } catch (...) {
        // a buffer that cannot be made drops its samples
    }
}

int32_t kelvo_speech_partial(char* buffer, int32_t capacity) {
    try {
        auto session = current();
        if (!session) return copy_out("", buffer, capacity);
        std::string text;
        {
            std::lock_guard lock(session->lock);
            text = session->text;
        }
        return copy_out(text, buffer, capacity);
    } catch (...) {
        return copy_out("", buffer, capacity);
    }
}

void kelvo_speech_end_audio(void) {
    try {
        if (auto session = current(); session && session->task) session->task->end_audio();
    } catch (...) {
    }
}

// Ends the audio, waits up to timeout_ms for a final result or an error, then hands out the text
// only if a final arrived.
int32_t kelvo_speech_finish(int32_t timeout_ms, char* buffer, int32_t capacity) {
    try {
        auto session = current();
        if (!session) return speech_no_final_text;
        if (session->task) session->task->end_audio();
        (void)session->done.try_acquire_for(std::chrono::milliseconds(std::max<int32_t>(timeout_ms, 0)));
        bool got_final = false;
        std::string text;
        {
            std::lock_guard lock(session->lock);
            got_final = session->got_final;
            text = session->text;
        }
        close_session(session);  // a session started meanwhile stays in the slot
        return got_final ? copy_out(text, buffer, capacity) : speech_no_final_text;
    } catch (...) {
        return speech_no_final_text;
    }
}

void kelvo_speech_cancel(void) {
    try {
        close_session(nullptr);
    } catch (...) {
    }
}
