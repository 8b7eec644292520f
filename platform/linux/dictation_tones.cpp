/*
 * Synthesizes the two dictation sounds as 16-bit samples. The volume is clamped to [0,1], with NaN
 * or infinity taken as silence. The length is the duration times tone_rate. Each sample is a
 * decaying waveform times a 3 ms fade-in, the volume and 0.9 of full scale.
 */
#include "platform/linux/dictation_tones.h"

#include <algorithm>
#include <cmath>

namespace kelvo::platform {
namespace {

constexpr double pi = 3.14159265358979323846;

}  // namespace

std::vector<std::int16_t> dictation_tone(DictationSound sound, double volume) {
    volume = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 1.0);
    const bool start = sound == DictationSound::start;
    const double seconds = start ? 0.12 : 0.09;
    // At 44100 Hz this is about 5292 samples for the start sound and 3969 for the stop sound.
    const auto n = static_cast<std::size_t>(seconds * tone_rate);
    std::vector<std::int16_t> out(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / tone_rate;
        // A 3 ms fade-in so the sound never starts with a click.
        const double attack = std::min(1.0, t / 0.003);
        double s;
        if (start) {
            s = 0.7 * std::sin(2 * pi * 1568.0 * t) + 0.3 * std::sin(2 * pi * 2352.0 * t);
            s *= std::exp(-t * 38.0);
        } else {
            const double freq = 520.0 * std::exp(-t * 14.0);  // falls from about 520 Hz
            // The frequency changes over time, so the phase is accumulated sample by sample
            // instead of computing sin(2π·f(t)·t).
            phase += 2 * pi * freq / tone_rate;
            s = std::sin(phase) * std::exp(-t * 45.0);
        }
        // The start partials sum to at most 1.0, so the peak stays within 0.9·32767 ≈ 29490 and
        // the cast never overflows.
        out[i] = static_cast<std::int16_t>(std::lround(s * attack * volume * 32767.0 * 0.9));
    }
    return out;
}

}  // namespace kelvo::platform
