#include "dictation/capture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/events.h"
#include "app/handle.h"
#include "app/log.h"
#include "app/shared_state.h"
#include "app/threads.h"
#include "dictation/frame_mixer.h"
#include "dictation/level_meter.h"
#include "dictation/recording_buffer.h"
#include "dictation/workers.h"

namespace kelvo::dictation {
namespace {

std::atomic<platform::AudioInput*> input{nullptr};

// The one-message channel between a stop and the microphone thread. The sender's end sends the
// stop when asked or when it is dropped; the thread says when its stream is released.
struct StopChannel {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    bool released = false;

    void send_stop() {
        std::lock_guard lock(mutex);
        stop = true;
        cv.notify_all();
    }
    void wait_for_stop() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return stop; });
    }
    void mark_released() {
        std::lock_guard lock(mutex);
        released = true;
        cv.notify_all();
    }
    void wait_released(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, bound, [&] { return released; });
    }
};

struct Sender {
    std::shared_ptr<StopChannel> channel;
    ~Sender() {
        if (channel) channel->send_stop();
    }
};

Guarded<std::shared_ptr<Sender>>& stop_slot() {
    static auto* slot = new Guarded<std::shared_ptr<Sender>>();
    return *slot;
}

void append_buffer(const platform::AudioBuffer& b, unsigned channels) {
    try {
        recording().update([&](Recording& r) {
            if (b.format == platform::SampleFormat::s16)
                append_frame_means({static_cast<const std::int16_t*>(b.data), b.count}, channels, r.samples);
            else
                append_frame_means({static_cast<const float*>(b.data), b.count}, channels, r.samples);
        });
    } catch (...) {
        // The audio layer's thread must never see an exception; the buffer is now marked broken.
    }
}

void microphone_thread(std::shared_ptr<StopChannel> channel, std::uint64_t generation) {
    auto opened = open_microphone();
    if (!opened.ok()) {
        log::line("[rec] couldn't open the microphone: " + opened.error);
        if (shared().session_generation.load() == generation) shared().recording_active.store(false);
        channel->mark_released();
        return;
    }
    channel->wait_for_stop();
    opened.value->reset();
    channel->mark_released();
}

void level_thread(std::uint64_t generation) {
    auto* clock = app::handle().clock;
    if (!clock) return;
    float previous = 0.0f;
    while (shared().session_generation.load() == generation) {
        clock->sleep_for(std::chrono::milliseconds(45));
        const float level =
            recording().inspect([](const Recording& r) { return window_level(r.samples, r.sample_rate); });
        previous = smooth_level(level, previous);
        events::emit_to("pill", "audio-level", previous);
        if (shared().main_wants_level.load()) events::emit_to("main", "audio-level", previous);
    }
}

}  // namespace

void set_audio_input(platform::AudioInput* i) { input.store(i); }
platform::AudioInput* audio_input() { return input.load(); }

Outcome<std::shared_ptr<platform::AudioInputStream>> open_microphone() {
    using R = Outcome<std::shared_ptr<platform::AudioInputStream>>;
    auto* in = input.load();
    auto format = in ? in->default_input_format() : std::nullopt;
    if (!format) return R::failure("no microphone");
    const double nominal = format->sample_rate;
    std::uint32_t rate = 0;
    if (nominal >= 4294967295.0) rate = 4294967295u;
    else if (nominal > 0) rate = static_cast<std::uint32_t>(nominal);  // NaN and negatives give 0
    recording().update([&](Recording& r) {
        r.samples.clear();
        r.sample_rate = rate;
    });
    if (format->channels == 0) return R::failure("channel count must be at least 1");
    if (rate == 0) return R::failure("sample rate must be at least 1 Hz");
    const unsigned channels = format->channels;
    std::string error;
    auto stream = in->build_stream(
        *format, [channels](const platform::AudioBuffer& b) { append_buffer(b, channels); },
        [](const std::string& e) { log::line("[rec] microphone error: " + e); }, error);
    if (!stream) return R::failure(error.empty() ? "the input stream could not be built" : error);
    if (auto start_error = stream->start()) return R::failure(*start_error);
    return R::success(std::shared_ptr<platform::AudioInputStream>(std::move(stream)));
}

void start_capture(std::uint64_t generation) {
    auto channel = std::make_shared<StopChannel>();
    auto sender = std::make_shared<Sender>();
    sender->channel = channel;
    std::shared_ptr<Sender> previous;
    stop_slot().update([&](std::shared_ptr<Sender>& slot) {
        previous = std::move(slot);
        slot = sender;
    });
    previous.reset();  // dropping the old sender stops the old stream
    sender.reset();    // the slot holds the only reference
    spawn_session_worker("microphone", [channel, generation] { microphone_thread(channel, generation); });
    spawn_session_worker("level meter", [generation] { level_thread(generation); });
}

void stop_capture() {
    std::shared_ptr<Sender> sender;
    stop_slot().update([&](std::shared_ptr<Sender>& slot) { sender = std::move(slot); });
    if (!sender) return;
    auto channel = sender->channel;
    sender.reset();  // sends the stop
    channel->wait_released(std::chrono::seconds(1));
}

void probe_microphone() {
    if (shared().recording_active.load()) return;
    auto opened = open_microphone();
    if (!opened.ok()) {
        log::line("[rec] couldn't open the microphone: " + opened.error);
    } else {
        if (auto* clock = app::handle().clock) clock->sleep_for(std::chrono::milliseconds(200));
        opened.value->reset();
    }
    clear_recording();
}

}  // namespace kelvo::dictation
