#pragma once
// A microphone for tests and --sim runs. It plays samples given to it, either when the test asks
// (deliver) or by itself in time with a clock, and fails as devices do: no device, zero channels
// or rate, an unsupported format, a stream that cannot be built or started, an error mid-stream.
// Like a real device it serves several streams at once: each plays the source from its start
// and delivers its own audio until it is released.
#include <functional>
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

    std::optional<AudioFormat> default_input_format(std::string& error) override;
    std::unique_ptr<AudioInputStream> build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                   AudioErrorCallback on_error, std::string& error) override;

    // Scripting.
    void set_device(std::optional<AudioFormat> format);  // nothing: no microphone
    void fail_build(std::string error);                   // "" clears
    void fail_start(std::string error);
    // Interleaved float samples in the device's layout, played from the start by every new stream
    // (as 16-bit values on an s16 device). Past their end the microphone delivers nothing.
    void set_source(std::vector<float> interleaved);
    // Plays by itself, 10 ms per tick of `clock` (null: only deliver() plays). Each stream has
    // its own pacer, which feeds that stream only.
    void play_in_time(Clock* clock);
    // Called on the opening thread at the start of every format query, before the device is read
    // (a test makes an open finish late by blocking in it); null removes it.
    void on_open(std::function<void()> hook);
    // Called on the releasing thread when a stream's release begins, before it stops delivering.
    void on_release(std::function<void()> hook);

    // Hands the next `frames` frames of the source to every running stream now, on this thread.
    // Returns the most frames any stream got (0 without a running stream or past the source's end).
    std::size_t deliver(std::size_t frames);
    // Calls every running stream's error callback; false when none runs.
    bool raise_error(const std::string& error);
    bool stream_running() const;
    int streams_running() const;
    int streams_started() const;

    struct Stream;

private:
    friend struct Stream;
    std::size_t deliver_to(Stream& s, std::size_t frames);  // under mutex_
    void pacer(Clock* clock, Stream* stream);

    // Guards everything below and is held while a buffer is handed to a stream, so a stream
    // removed from `running_` under it never sees another callback.
    mutable std::mutex mutex_;
    std::optional<AudioFormat> device_;
    std::string build_error_, start_error_;
    std::vector<float> source_;
    Clock* clock_ = nullptr;
    int started_ = 0;
    std::vector<Stream*> running_;
    std::function<void()> on_open_, on_release_;
};

}  // namespace kelvo::platform
