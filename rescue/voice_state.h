#pragma once
// The page's report of the dictation phase for a run id that only grows, and the watchdog's
// reading of it. The update and the watchdog's decision are pure; the record itself is
// `shared().voice`.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.h"
#include "rescue/parameters.h"

namespace kelvo::rescue {

enum class Phase { idle, listening, processing };

// "listening" and "processing"; any other text is idle.
Phase phase_from_text(std::string_view text);
std::string_view phase_text(Phase phase);      // "idle", "listening", "processing"
std::string_view phase_log_name(Phase phase);  // "Idle", "Listening", "Processing"

struct VoiceReport {
    Phase phase = Phase::idle;
    std::uint64_t run = 0;
    std::optional<double> limit_secs;  // as the page sent it
};

// Applies a report; false when it belongs to an older run (nothing changes).
bool apply_voice_report(VoiceState& state, const VoiceReport& report, TimePoint now, const RescueParams& params);

struct VoiceReading {
    Phase phase = Phase::idle;
    std::uint64_t run = 0;
};
// The current phase and run (idle and 0 when the record is broken).
VoiceReading read_voice();

// What the watchdog sees at one tick.
struct WatchdogView {
    Phase phase = Phase::idle;
    std::chrono::nanoseconds phase_age{0};
    double limit_secs = 0;
    double listen_secs = 0;
    bool finishing = false;
    bool mic_open = false;
    std::chrono::nanoseconds mic_age{0};
};

enum class WatchdogStep { nothing, rescue_orphan, rescue_limit, finish_listening, rescue_mic_lost, rescue_no_answer };

// Updates the microphone mirror from the recording-active flag and copies what the decision needs.
WatchdogView watch_voice(VoiceState& state, bool recording_active, TimePoint now);
WatchdogStep watchdog_step(const WatchdogView& view, const RescueParams& params);

}  // namespace kelvo::rescue
