#pragma once
// Plays the dictation sounds through PulseAudio, each on a short thread of its own.
#include "platform/sound_player.h"

namespace kelvo::platform {

class PulseSoundPlayer final : public SoundPlayer {
public:
    void play(DictationSound sound, double volume) override;
};

}  // namespace kelvo::platform
