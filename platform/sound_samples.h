#pragma once
// Decoded sound: interleaved float samples with their channel count and rate. What a WAV file
// reads into, and what the sim microphone plays.
#include <cstdint>
#include <vector>

namespace kelvo::platform {

struct SoundSamples {
    std::vector<float> interleaved;  // -1..1
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
};

}  // namespace kelvo::platform
