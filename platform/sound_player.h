#pragma once
// Short sounds at a volume, played without waiting for them to end.
namespace kelvo::platform {

enum class DictationSound { start, stop };

struct SoundPlayer {
    virtual ~SoundPlayer() = default;
    // `volume` from 0 to 1. Starts playing and returns; failures are ignored.
    virtual void play(DictationSound sound, double volume) = 0;
};

}  // namespace kelvo::platform
