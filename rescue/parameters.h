#pragma once
// The numbers that tune the watchdogs, the system watch and the quit.
#include <chrono>
#include <cstdint>

namespace kelvo::rescue {

struct RescueParams {
    std::chrono::milliseconds watchdog_period_ms{500};
    std::chrono::milliseconds orphan_after_ms{5000};          // microphone open while the page is idle
    std::chrono::milliseconds limit_finish_after_ms{5000};    // past the time limit: ask the page to finish
    std::chrono::milliseconds limit_rescue_after_ms{20000};   // past the time limit: rescue
    std::chrono::milliseconds mic_lost_after_ms{3000};        // listening without a microphone
    std::chrono::milliseconds no_answer_after_ms{90000};      // processing longer than the recording by this
    std::chrono::milliseconds stop_check_after_ms{2500};      // a stop request is checked again this late
    std::chrono::milliseconds system_watch_period_ms{2000};
    std::uint64_t max_limit_secs = 300;                        // the longest listening phase a page may ask for
};

RescueParams rescue_parameters();

}  // namespace kelvo::rescue
