#pragma once
// The default PulseAudio source, in its own rate and channel count, float32 or signed 16-bit.
#include "platform/audio_input.h"

namespace kelvo::platform {

class PulseAudioInput final : public AudioInput {
public:
    std::optional<AudioFormat> default_input_format() override;
    std::unique_ptr<AudioInputStream> build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                   AudioErrorCallback on_error, std::string& error) override;
};

}  // namespace kelvo::platform
