#pragma once
// A microphone for tests and --sim runs. It plays samples given to it, either when the test asks
// (deliver) or by itself in time with a clock, and fails as devices do: no device, zero channels
// or rate, an unsupported format, a stream that cannot be built or started, an error mid-stream.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_input.h"
#include "platform/clock.h"

namespace kelvo::platform {

class SimAudioInput final : public AudioInput {
public:
    SimAudioInput();
    ~SimAudioInput() override;

    std::optional<AudioFormat> default_input_format() override;
    std::unique_ptr<AudioInputStream> build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                   AudioErrorCallback on_error, std::string& error) override;

    // Scripting.
    void set_device(std::optional<AudioFormat> format);  // nothing: no microphone
    void fail_build(std::string error);                   // "" clears
    void fail_start(std::string error);
    // Interleaved float samples in the device's layout, played from the start by every new stream
    // (as 16-bit values on an s16 device). Past their end the microphone delivers nothing.
    void set_source(std::vector<float> interleaved);
    // Plays by itself, 10 ms per tick of `clock` (null: only deliver() plays).
    void play_in_time(Clock* clock);

    // Hands the next `frames` frames of the source to the running stream now, on this thread.
    // Returns the frames delivered (0 without a running stream or past the source's end).
    std::size_t deliver(std::size_t frames);
    // Calls the running stream's error callback.
    bool raise_error(const std::string& error);
    bool stream_running() const;
    int streams_started() const;

    struct Stream;

private:
    friend struct Stream;
    void pacer(Clock* clock, std::uint64_t stream_id);

    mutable std::mutex mutex_;
    std::optional<AudioFormat> device_;
    std::string build_error_, start_error_;
    std::vector<float> source_;
    Clock* clock_ = nullptr;
    int started_ = 0;
    Stream* running_ = nullptr;  // guarded by mutex_
    std::uint64_t next_id_ = 1;
};

}  // namespace kelvo::platform
