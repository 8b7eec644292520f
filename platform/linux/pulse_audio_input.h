#pragma once
// The default PulseAudio source, at its own rate and channel count: 16-bit sources as signed
// 16-bit, every other sample format (s24, s32, ...) as 32-bit float converted by the server.
// Every wait on the server is bounded, so a hung server ends in an error, never in a hang.
#include "platform/audio_input.h"

namespace kelvo::platform {

struct PulseParameters {
    int connect_timeout_ms = 5000;       // for the server to accept the connection
    int query_timeout_ms = 5000;         // for each question about the default source
    int stream_ready_timeout_ms = 5000;  // for a recording stream to start
    int fragment_ms = 10;                // of audio per delivered buffer
};
PulseParameters default_pulse_parameters();

class PulseAudioInput final : public AudioInput {
public:
    explicit PulseAudioInput(PulseParameters parameters = default_pulse_parameters());

    std::optional<AudioFormat> default_input_format(std::string& error) override;
    std::unique_ptr<AudioInputStream> build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                   AudioErrorCallback on_error, std::string& error) override;

private:
    PulseParameters parameters_;
};

}  // namespace kelvo::platform
