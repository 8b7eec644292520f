#pragma once
// The numbers that tune dictation, one record per part, each with a function returning the
// values the application runs with. Names carry their unit.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelvo::dictation {

struct CaptureParameters {
    int level_period_ms = 45;          // between two "audio-level" events
    int level_window_ms = 50;          // of the most recent audio, measured each time
    float level_floor_db = -55.0f;     // this and below shows 0
    float level_range_db = 45.0f;      // from the floor to a full meter (-10 dBFS)
    float level_decay = 0.6f;          // share of the last shown level kept on a falling tick
    int probe_hold_ms = 200;           // the permission probe keeps its stream open this long
    int settle_wait_ms = 1000;         // at most this long a stop waits for its running stream's release
    // Quiet recordings are brought up before recognition; near-silent and loud ones stay as they are.
    float normalise_min_peak = 0.008f;     // at or below: near-silent, left alone
    float normalise_max_peak = 0.7f;       // at or above: loud enough, left alone
    float normalise_target_peak = 0.85f;   // the peak a quiet recording is brought to...
    float normalise_max_gain = 6.0f;       // ...by at most this factor
};
inline CaptureParameters default_capture_parameters() { return {}; }

struct SessionParameters {
    float language_probe_first_s = 2.0f;   // of audio, before the first guess
    float language_probe_step_s = 1.5f;    // of audio, between guesses
    float language_probe_last_s = 20.0f;   // no guess is tried after this much audio
    int language_probe_tick_ms = 250;      // between looks at the recorded length
    float language_probe_tail_s = 30.0f;   // of the most recent audio, for a guess
    float confident_probability = 0.75f;   // a guess this likely is kept for the session
    int feeder_period_ms = 50;             // between two hand-overs to the system recogniser
    int recogniser_wait_ms = 3000;         // for the system recogniser's final text at the stop
    float live_min_s = 0.25f;              // a live partial needs this much audio
    float live_tail_s = 8.0f;              // of the most recent audio, for a live partial
    double too_short_s = 0.05;             // a recording shorter than this answers ""
};
inline SessionParameters default_session_parameters() { return {}; }

struct EngineParameters {
    std::size_t min_samples = 1600;        // 0.1 s at 16 kHz: anything shorter is not decoded
    int min_threads = 4;                   // the engine uses half the usable CPUs, at least this many (never more than there are)
    int vad_threads = 1;                   // the voice detector's: its small model runs fastest on one
    int beam_size = 5;                     // final decodes
    float beam_patience = -1.0f;
    int greedy_best_of = 1;                // live partials
    float vad_threshold = 0.5f;
    int vad_min_speech_ms = 250;
    int vad_min_silence_ms = 350;
    float vad_max_speech_s = std::numeric_limits<float>::max();  // no limit
    int vad_speech_pad_ms = 250;
    float vad_samples_overlap_s = 0.1f;
    std::size_t dtw_mem_size_bytes = 134217728;  // 128 MiB
};
inline EngineParameters default_engine_parameters() { return {}; }

}  // namespace kelvo::dictation
