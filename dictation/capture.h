#pragma once
// The microphone for a session: a microphone thread holding the stream until told to stop, and a
// level thread sending "audio-level" every 45 ms; both end when the session generation moves on.
// Beginning and ending a session happen here, so that the generation, the buffer's tag and the
// stop slot always change together. The microphone is the application handle's `audio_input`.
#include <cstdint>
#include <optional>
#include <string>

namespace kelvo::dictation {

// Begins a new session (the next generation, an empty buffer for it, recording-active set),
// asks the previous session's microphone thread to release its stream without waiting for it,
// and starts the microphone and level threads. Returns the new generation; `error` is set when
// a thread could not start (the caller ends the session).
std::uint64_t begin_capture(std::optional<std::string>& error);
// Ends the current session for a stop and waits (at most the settle wait) until its stream is
// released, so buffers delivered before the stop are in its audio. Returns
// the generation that ended; its audio stays for take_recording.
std::uint64_t end_capture_for_stop();
// Ends the session `generation` (0: whichever is current) and drops its audio; the stream is
// released on its own thread, without waiting. Returns the generation that ended; nothing when
// that session had already ended.
std::optional<std::uint64_t> end_capture_dropping_audio(std::uint64_t generation = 0);

// Opens the microphone briefly (for the permission request) unless a session records. Its
// stream writes nowhere, so it never touches a session's audio.
void probe_microphone();

}  // namespace kelvo::dictation
