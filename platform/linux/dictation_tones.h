#pragma once
// The two dictation sounds, made here rather than copied from anywhere: a short bright
// two-partial chime for the start and a short falling "pop" for the stop.
#include <cstdint>
#include <vector>

#include "platform/sound_player.h"

namespace kelvo::platform {

inline constexpr int tone_rate = 44100;

// Mono 16-bit samples at `tone_rate`, scaled by `volume` (0 to 1).
std::vector<std::int16_t> dictation_tone(DictationSound sound, double volume);

}  // namespace kelvo::platform
