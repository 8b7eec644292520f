#include "dictation/recogniser.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "speech_bridge/speech_bridge.h"
#include "dictation/utf8_text.h"

namespace kelvo::dictation {
namespace {

// The session's side of the C bridge: 16384-byte buffers, invalid UTF-8 replaced.
struct BridgeRecogniser final : Recogniser {
    static constexpr int32_t capacity = 16384;  // bytes, the terminating zero included

    template <class Read>
    static std::string read_text(Read read, int32_t* written = nullptr) {
        std::vector<char> buffer(capacity, '\0');
        const int32_t n = read(buffer.data(), capacity);
        if (written) *written = n;
        return replace_invalid_utf8({buffer.data(), static_cast<std::size_t>(std::clamp(n, 0, capacity - 1))});
    }

    int auth_status() override { return kelvo_speech_auth_status(); }
    std::optional<std::string> english_locale() override {
        auto locale = read_text([](char* b, int32_t c) { return kelvo_speech_english_locale(b, c); });
        if (locale.empty()) return std::nullopt;
        return locale;
    }
    bool start(const std::string& locale, const std::string& hints) override {
        // The C strings end at a zero byte; a locale cut short simply finds no recogniser.
        return kelvo_speech_start(locale.c_str(), hints.c_str());
    }
    void append(std::span<const float> samples, double sample_rate) override {
        // The C interface takes at most INT32_MAX samples a call.
        while (!samples.empty()) {
            const std::size_t n = std::min<std::size_t>(samples.size(), INT32_MAX);
            kelvo_speech_append(samples.data(), static_cast<int32_t>(n), sample_rate);
            samples = samples.subspan(n);
        }
    }
    std::string partial() override {
        return read_text([](char* b, int32_t c) { return kelvo_speech_partial(b, c); });
    }
    void end_audio() override { kelvo_speech_end_audio(); }
    std::optional<std::string> finish(int timeout_ms) override {
        int32_t n = speech_no_final_text;
        auto text = read_text([timeout_ms](char* b, int32_t c) { return kelvo_speech_finish(timeout_ms, b, c); }, &n);
        if (n < 0) return std::nullopt;  // speech_no_final_text
        return text;
    }
    void cancel() override { kelvo_speech_cancel(); }
};

std::atomic<Recogniser*> installed{nullptr};

}  // namespace

// Lives for the whole process: detached session threads may still use it while static objects
// are being destroyed at exit.
Recogniser& recogniser() {
    Recogniser* r = installed.load();
    return r ? *r : bridge_recogniser();
}

void set_recogniser(Recogniser* r) { installed.store(r); }

Recogniser& bridge_recogniser() {
    static auto* bridge = new BridgeRecogniser();
    return *bridge;
}

}  // namespace kelvo::dictation
