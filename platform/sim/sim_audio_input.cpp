#include "platform/sim/sim_audio_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvo::platform {

struct SimAudioInput::Stream final : AudioInputStream {
    SimAudioInput* owner = nullptr;
    AudioFormat format;
    AudioDataCallback on_data;
    AudioErrorCallback on_error;
    std::uint64_t id = 0;
    std::size_t position = 0;  // in frames
    std::thread pacer;

    std::optional<std::string> start() override {
        std::lock_guard lock(owner->mutex_);
        if (!owner->start_error_.empty()) return owner->start_error_;
        owner->running_ = this;
        ++owner->started_;
        if (owner->clock_) pacer = std::thread(&SimAudioInput::pacer, owner, owner->clock_, id);
        return std::nullopt;
    }

    ~Stream() override {
        {
            // Waits for a delivery in progress: no callback runs once this returns.
            std::lock_guard lock(owner->mutex_);
            if (owner->running_ == this) owner->running_ = nullptr;
        }
        if (pacer.joinable()) pacer.join();
    }
};

SimAudioInput::SimAudioInput() {
    AudioFormat f;
    f.sample_format = SampleFormat::f32;
    f.format_name = "float32le";
    f.channels = 1;
    f.sample_rate = 48000;
    device_ = f;
}

SimAudioInput::~SimAudioInput() = default;

std::optional<AudioFormat> SimAudioInput::default_input_format() {
    std::lock_guard lock(mutex_);
    return device_;
}

std::unique_ptr<AudioInputStream> SimAudioInput::build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                              AudioErrorCallback on_error, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!build_error_.empty()) {
        error = build_error_;
        return nullptr;
    }
    if (format.sample_format == SampleFormat::other) {
        error = "unsupported sample format " + format.format_name;
        return nullptr;
    }
    auto s = std::make_unique<Stream>();
    s->owner = this;
    s->format = format;
    s->on_data = std::move(on_data);
    s->on_error = std::move(on_error);
    s->id = next_id_++;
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

std::size_t SimAudioInput::deliver(std::size_t frames) {
    std::lock_guard lock(mutex_);
    Stream* s = running_;
    if (!s || frames == 0) return 0;
    const std::size_t channels = std::max<std::uint32_t>(s->format.channels, 1);
    const std::size_t total = source_.size() / channels + (source_.size() % channels ? 1 : 0);
    if (s->position >= total) return 0;
    const std::size_t n = std::min(frames, total - s->position);
    const std::size_t first = s->position * channels;
    const std::size_t count = std::min(n * channels, source_.size() - first);
    s->position += n;
    AudioBuffer buffer;
    buffer.format = s->format.sample_format;
    buffer.count = count;
    if (buffer.format == SampleFormat::s16) {
        std::vector<std::int16_t> values(count);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = static_cast<std::int16_t>(std::clamp(std::lround(source_[first + i] * 32768.0f), -32768L, 32767L));
        buffer.data = values.data();
        s->on_data(buffer);
    } else {
        buffer.data = source_.data() + first;
        s->on_data(buffer);
    }
    return n;
}

bool SimAudioInput::raise_error(const std::string& error) {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    running_->on_error(error);
    return true;
}

bool SimAudioInput::stream_running() const {
    std::lock_guard lock(mutex_);
    return running_ != nullptr;
}

int SimAudioInput::streams_started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void SimAudioInput::pacer(Clock* clock, std::uint64_t stream_id) {
    for (;;) {
        clock->sleep_for(std::chrono::milliseconds(10));
        std::size_t frames = 0;
        {
            std::lock_guard lock(mutex_);
            if (!running_ || running_->id != stream_id) return;
            const double rate = running_->format.sample_rate;
            frames = rate > 0 && rate < 1e7 ? static_cast<std::size_t>(rate / 100) : 0;
        }
        deliver(frames);
    }
}

}  // namespace kelvo::platform
