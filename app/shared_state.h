#pragma once
// The process-wide records that commands and background threads share.
// Each has its own mutex (Guarded) or is a single atomic.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/guarded.h"

namespace kelvo {

using TimePoint = std::chrono::steady_clock::time_point;

// The page's report of the dictation phase; the Esc registration shares its lock.
struct VoiceState {
    std::string phase = "idle";  // "idle", "listening", "processing"
    std::uint64_t run = 0;
    std::optional<TimePoint> phase_started;
    double limit_secs = 0;
    double last_listening_secs = 0;
    bool finishing = false;
    bool mic_open = false;  // mirror of the microphone, for the watchdog
    std::optional<TimePoint> mic_open_changed;
    bool esc_registered = false;
};

struct GestureState {
    std::optional<TimePoint> press_at;
    std::optional<TimePoint> last_tap_at;
    std::optional<TimePoint> last_finish_at;
    std::optional<TimePoint> last_source_release_at;
    bool hold_started = false;
    bool ignore_release = false;
    bool assistant = false;
    std::string source;  // what started the press: "fn", "bar", ...
};

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

struct AppContext {
    std::string app_name;
    std::string bundle_id;
    std::string before_text;
};

struct SystemStatus {
    bool input_monitoring = false;
    bool accessibility = false;
    std::optional<std::string> secure_input_app;
};

struct SharedState {
    Guarded<VoiceState> voice;
    Guarded<GestureState> gesture;

    std::atomic<bool> bar_active{false};
    std::atomic<bool> idle_bar{false};
    std::atomic<bool> drag{false};
    Guarded<std::optional<Point>> saved_bar_position;
    Guarded<std::optional<Point>> placed_origin;
    Guarded<std::vector<Rect>> hit_rects;

    Guarded<std::optional<AppContext>> remembered_app;
    Guarded<SystemStatus> system_status;

    std::atomic<bool> main_wants_level{false};
    std::atomic<bool> recording_active{false};
    std::atomic<std::uint64_t> session_generation{0};
};

// The one instance for the process.
SharedState& shared();

}  // namespace kelvo
