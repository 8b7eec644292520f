#pragma once
// The microphone for a session: a microphone thread holding the stream until told to stop, and a
// level thread sending "audio-level" every 45 ms; both end when the session generation moves on.
#include <cstdint>
#include <memory>

#include "dictation/outcome.h"
#include "platform/audio_input.h"

namespace kelvo::dictation {

// The audio input of the process; installed once at start (tests install a sim one).
void set_audio_input(platform::AudioInput* input);
platform::AudioInput* audio_input();

// Clears the buffer, sets its rate to the device's and starts a stream appending to it.
Outcome<std::shared_ptr<platform::AudioInputStream>> open_microphone();

// Stops the previous capture, then starts the microphone and level threads for `generation`.
void start_capture(std::uint64_t generation);

// Sends the stop to the microphone thread (nothing when there is none) and waits, at most about a
// second, until its stream is released, so buffers delivered before the stop are in the buffer.
void stop_capture();

// Opens the microphone briefly (for the permission request) unless a session records.
void probe_microphone();

}  // namespace kelvo::dictation
