#pragma once
// The one recording of the process: mono float samples at the device's rate, behind the buffer lock.
#include <cstdint>
#include <vector>

#include "app/guarded.h"

namespace kelvo::dictation {

struct Recording {
    std::vector<float> samples;
    std::uint32_t sample_rate = 48000;  // until a device has been opened
};

// The buffer and its lock. A broken lock reads as an empty recording.
Guarded<Recording>& recording();

// Length 0, storage kept.
void clear_recording();
// Moves the samples out (the rate stays), leaving the buffer empty.
Recording take_recording();
// Samples / rate (a rate of 0 counts as 1); 0 when the lock is broken.
float recorded_seconds();
// The last `seconds` of the recording, converted to 16 kHz; the lock is held only for the copy.
std::vector<float> tail_16k(float seconds);

}  // namespace kelvo::dictation
