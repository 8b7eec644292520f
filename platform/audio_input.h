#pragma once
// The default microphone: its own format, and a stream that hands its buffers to callbacks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvo::platform {

enum class SampleFormat { f32, s16, other };

struct AudioFormat {
    SampleFormat sample_format = SampleFormat::f32;
    std::string format_name;  // the audio layer's name for it, for error texts
    std::uint32_t channels = 1;
    double sample_rate = 48000;  // the device's nominal rate
};

// One delivered buffer of interleaved samples: `count` values of f32 or s16.
struct AudioBuffer {
    SampleFormat format = SampleFormat::f32;
    const void* data = nullptr;
    std::size_t count = 0;
};

using AudioDataCallback = std::function<void(const AudioBuffer&)>;
using AudioErrorCallback = std::function<void(const std::string& error)>;

// Destroying the stream releases the device: no callback runs after the destructor returns.
struct AudioInputStream {
    virtual ~AudioInputStream() = default;
    // The audio layer's error text, or nothing when the device now delivers.
    virtual std::optional<std::string> start() = 0;
};

struct AudioInput {
    virtual ~AudioInput() = default;
    // The default input device's format, as the stream will deliver it; nothing when there is
    // no input device, with `error` saying why when the audio layer knows more than that.
    virtual std::optional<AudioFormat> default_input_format(std::string& error) = 0;
    // A stream on the default device in `format` (float32 or signed 16-bit only). Null with
    // `error` set (the audio layer's text) when it cannot be built.
    virtual std::unique_ptr<AudioInputStream> build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                           AudioErrorCallback on_error, std::string& error) = 0;
};

}  // namespace kelvo::platform
