#pragma once
// A sound file's samples as the sim microphone plays them. The application reads the files
// (it knows their formats) and hands the samples over.
#include <cstdint>
#include <vector>

namespace kelvo::platform {

struct SimSound {
    std::vector<float> interleaved;  // -1..1
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
};

}  // namespace kelvo::platform
