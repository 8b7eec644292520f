#pragma once
// The one recording of the process: mono float samples at the device's rate, behind the buffer
// lock, tagged with the session generation it belongs to. Every write names its generation: a
// stream of an ended session, an open that finishes late or a stale clear finds another tag and
// changes nothing. The buffer lock also orders each change of the session generation and of the
// recording-active flag with the tag, so a session and its audio always change together.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/guarded.h"

namespace kelvo::dictation {

struct Recording {
    std::vector<float> samples;
    std::uint32_t sample_rate = 48000;  // until a device has been opened
    std::uint64_t generation = 0;       // the session whose audio this is; 0: nobody's
};

// What the buffer lock guards.
struct Recordings {
    Recording current;
    bool stopping = false;  // a stop ended `current`'s session and is about to take its audio
    // Audio of stopped sessions put aside by a start that came before their stop took it; each
    // stream keeps delivering into its own until released, and its stop takes it from here.
    std::vector<Recording> set_aside;
};

// The buffer and its lock. A broken lock reads as an empty recording.
Guarded<Recordings>& recordings();
// A copy of the current recording.
Recording current_recording();

// Session bookkeeping, each under the buffer lock.
// A new session: the next generation, recording-active set, the buffer empty and tagged with it.
// Audio a stop has still to take is put aside for that stop. Returns the new generation.
std::uint64_t begin_recording();
// Ends the current session for a stop: the next generation, recording-active cleared, the audio
// kept for the stop. Returns the generation that ended.
std::uint64_t end_recording_for_stop();
// Ends the session `generation` (or, when 0, whichever is current) and drops its audio; nothing
// when that session has already ended. Returns the generation it ended.
std::optional<std::uint64_t> end_recording_dropping_audio(std::uint64_t generation = 0);
// The microphone of `generation` could not open: recording-active is cleared if it is current.
void recording_failed(std::uint64_t generation);

// The microphone of `generation` opened at `rate`: the buffer is emptied and takes the rate,
// if it is still that session's. False (and nothing changed) otherwise.
bool open_recording(std::uint64_t generation, std::uint32_t rate);
// Appends the frame means of one delivered buffer to the audio of `generation`, wherever it is;
// dropped when that session has no audio any more.
void append_to_recording(std::uint64_t generation, std::span<const float> interleaved, unsigned channels);
void append_to_recording(std::uint64_t generation, std::span<const std::int16_t> interleaved, unsigned channels);
// Moves out the audio of `generation` (empty, at the current rate, when it has none).
Recording take_recording(std::uint64_t generation);

// Readers of the current recording.
// Samples / rate (a rate of 0 counts as 1); 0 when the lock is broken.
float recorded_seconds();
// The last `seconds` of the recording, converted to 16 kHz; the lock is held only for the copy.
std::vector<float> tail_16k(float seconds);

}  // namespace kelvo::dictation
