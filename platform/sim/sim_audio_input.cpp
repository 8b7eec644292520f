/*
 * Scripted microphone for the sim: it hands out streams that take a shared source of interleaved
 * floats from the front. A test can set the device format, make building or starting fail, and
 * hook opening and releasing. Audio reaches the started streams either through explicit deliver
 * calls, or through each stream's own pacer thread once a clock is given, which delivers 10 ms of
 * frames per tick. One mutex guards the list of running streams and every delivery, so no callback
 * runs once a stream has been released.
 */
#include "platform/sim/sim_audio_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvo::platform {
namespace {
constexpr std::chrono::milliseconds pacer_tick{10};  // of audio per delivery when playing in time
}

struct SimAudioInput::Stream final : AudioInputStream {
    SimAudioInput* owner = nullptr;
    AudioFormat format;
    AudioDataCallback on_data;
    AudioErrorCallback on_error;
    std::size_t position = 0;  // in frames of the source
    bool started = false;
    std::thread pacer;

    std::optional<std::string> start() override {
        std::lock_guard lock(owner->mutex_);
        // A scripted start error is answered even by a stream that has already started.
        if (!owner->start_error_.empty()) return owner->start_error_;
        if (started) return std::nullopt;
        started = true;
        owner->running_.push_back(this);
        ++owner->started_;
        // A pacer thread is started only when play_in_time has given a clock, and only on the
        // first start.
        if (owner->clock_) pacer = std::thread(&SimAudioInput::pacer, owner, owner->clock_, this);
        return std::nullopt;
    }

    ~Stream() override {
        std::function<void()> hook;
        {
            std::lock_guard lock(owner->mutex_);
            // The release hook runs only for a stream that was started, and outside the lock, so
            // it may call back into the owner.
            if (started) hook = owner->on_release_;
        }
        if (hook) hook();
        {
            // Waits for a delivery in progress: no callback runs once this returns.
            std::lock_guard lock(owner->mutex_);
            std::erase(owner->running_, this);
        }
        if (pacer.joinable()) pacer.join();  // it sees the stream gone at its next tick
    }
};

// The default device is mono 48 kHz float, so default_input_format succeeds until set_device
// changes it.
SimAudioInput::SimAudioInput() {
    AudioFormat f;
    f.sample_format = SampleFormat::f32;
    f.format_name = "float32le";
    f.channels = 1;
    f.sample_rate = 48000;
    device_ = f;
}

SimAudioInput::~SimAudioInput() = default;

std::optional<AudioFormat> SimAudioInput::default_input_format(std::string& error) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = on_open_;
    }
    // The open hook runs before the device is read, outside the lock, so it can still change the
    // device.
    if (hook) hook();
    std::lock_guard lock(mutex_);
    if (!device_) error = "no microphone";
    return device_;
}

std::unique_ptr<AudioInputStream> SimAudioInput::build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                              AudioErrorCallback on_error, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!build_error_.empty()) {
        error = build_error_;
        return nullptr;
    }
    // Only the `other` sample format is refused; the format's name goes into the error text.
    if (format.sample_format == SampleFormat::other) {
        error = "unsupported sample format " + format.format_name;
        return nullptr;
    }
    auto s = std::make_unique<Stream>();
    s->owner = this;
    s->format = format;
    s->on_data = std::move(on_data);
    s->on_error = std::move(on_error);
    return s;
}

void SimAudioInput::set_device(std::optional<AudioFormat> format) {
    std::lock_guard lock(mutex_);
    device_ = std::move(format);
}

void SimAudioInput::fail_build(std::string error) {
    std::lock_guard lock(mutex_);
    build_error_ = std::move(error);
}

void SimAudioInput::fail_start(std::string error) {
    std::lock_guard lock(mutex_);
    start_error_ = std::move(error);
}

void SimAudioInput::set_source(std::vector<float> interleaved) {
    std::lock_guard lock(mutex_);
    source_ = std::move(interleaved);
}

void SimAudioInput::play_in_time(Clock* clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
}

void SimAudioInput::on_open(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_open_ = std::move(hook);
}

void SimAudioInput::on_release(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_release_ = std::move(hook);
}

std::size_t SimAudioInput::deliver_to(Stream& s, std::size_t frames) {
    if (frames == 0) return 0;
    const std::size_t channels = std::max<std::uint32_t>(s.format.channels, 1);
    // A trailing partial frame counts as one more frame. Five floats in 2 channels make 3 frames,
    // and the last delivery of that frame carries a single value.
    const std::size_t total = source_.size() / channels + (source_.size() % channels ? 1 : 0);
    // Each stream keeps its own position, so every stream receives the whole source from the
    // start.
    if (s.position >= total) return 0;
    const std::size_t n = std::min(frames, total - s.position);
    const std::size_t first = s.position * channels;
    const std::size_t count = std::min(n * channels, source_.size() - first);
    s.position += n;
    AudioBuffer buffer;
    buffer.format = s.format.sample_format;
    buffer.count = count;
    if (buffer.format == SampleFormat::s16) {
        std::vector<std::int16_t> values(count);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = static_cast<std::int16_t>(std::clamp(std::lround(source_[first + i] * 32768.0f), -32768L, 32767L));
        // The converted values live only for the duration of the callback.
        buffer.data = values.data();
        s.on_data(buffer);
    } else {
        // Float streams get a pointer into the source itself, again valid only during the
        // callback.
        buffer.data = source_.data() + first;
        s.on_data(buffer);
    }
    return n;
}

std::size_t SimAudioInput::deliver(std::size_t frames) {
    std::lock_guard lock(mutex_);
    std::size_t most = 0;
    // Answers the largest count any stream received; it is 0 once every stream has reached the
    // end.
    for (Stream* s : running_) most = std::max(most, deliver_to(*s, frames));
    return most;
}

bool SimAudioInput::raise_error(const std::string& error) {
    std::lock_guard lock(mutex_);
    // The error goes to each running stream under the lock; the answer says whether any stream was
    // running.
    for (Stream* s : running_) s->on_error(error);
    return !running_.empty();
}

bool SimAudioInput::stream_running() const {
    std::lock_guard lock(mutex_);
    return !running_.empty();
}

int SimAudioInput::streams_running() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(running_.size());
}

int SimAudioInput::streams_started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void SimAudioInput::pacer(Clock* clock, Stream* stream) {
    for (;;) {
        clock->sleep_for(pacer_tick);
        std::lock_guard lock(mutex_);
        // Released streams are gone from the list; the stream object itself lives until this
        // thread has been joined, so comparing its address is safe.
        if (std::find(running_.begin(), running_.end(), stream) == running_.end()) return;
        const double rate = stream->format.sample_rate;
        // 10 ms at 48000 Hz is 480 frames; a rate of zero, a negative rate or one of 1e7 or more
        // delivers nothing.
        const double frames = rate * static_cast<double>(pacer_tick.count()) / 1000.0;
        deliver_to(*stream, rate > 0 && rate < 1e7 ? static_cast<std::size_t>(frames) : 0);
    }
}

}  // namespace kelvo::platform
