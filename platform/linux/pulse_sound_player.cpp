/*
 * Plays one dictation tone through PulseAudio's simple API on a detached thread: the samples are
 * made on the caller's thread and moved into the thread, then written as mono signed 16-bit
 * little-endian at tone_rate, drained, and the connection freed.
 */
#include "platform/linux/pulse_sound_player.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <thread>

#include "platform/linux/dictation_tones.h"

namespace kelvo::platform {

void PulseSoundPlayer::play(DictationSound sound, double volume) {
    auto samples = dictation_tone(sound, volume);
    // Not waited for; a missing sound server only means silence.
    std::thread([samples = std::move(samples)] {
        try {
            pa_sample_spec spec{};
            spec.format = PA_SAMPLE_S16LE;
            spec.rate = tone_rate;
            spec.channels = 1;
            int error = 0;
            pa_simple* s = pa_simple_new(nullptr, "Kelvo Flow", PA_STREAM_PLAYBACK, nullptr, "dictation sound", &spec,
                                         nullptr, nullptr, &error);
            if (!s) return;
            // Draining happens only after a complete write, and it waits for playback to finish
            // before the stream is freed.
            if (pa_simple_write(s, samples.data(), samples.size() * sizeof(samples[0]), &error) == 0)
                pa_simple_drain(s, &error);
            pa_simple_free(s);
        } catch (...) {
        }
    }).detach();
}

}  // namespace kelvo::platform
