#include "dictation/capture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "app/events.h"
#include "app/handle.h"
#include "app/log.h"
#include "app/shared_state.h"
#include "dictation/level_meter.h"
#include "dictation/outcome.h"
#include "dictation/parameters.h"
#include "dictation/recording_buffer.h"
#include "dictation/workers.h"
#include "platform/text/log_text.h"

namespace kelvo::dictation {
namespace {

using Stream = std::unique_ptr<platform::AudioInputStream>;

const CaptureParameters& capture_parameters() {
    static const CaptureParameters p = default_capture_parameters();
    return p;
}

// Between the stop and one session's microphone thread: the stop asks, the thread says when its
// stream is released.
struct CaptureChannel {
    enum class Phase { opening, running, released };

    std::mutex mutex;  // a leaf: nothing else is taken while it is held
    std::condition_variable cv;
    Phase phase = Phase::opening;
    bool stop = false;

    void request_stop() {
        std::lock_guard lock(mutex);
        stop = true;
        cv.notify_all();
    }
    // On the microphone thread, with the stream started: waits for the stop.
    void run_until_stop() {
        std::unique_lock lock(mutex);
        if (stop) return;
        phase = Phase::running;
        cv.wait(lock, [&] { return stop; });
    }
    void mark_released() {
        std::lock_guard lock(mutex);
        phase = Phase::released;
        cv.notify_all();
    }
    // Bounded: an open that hangs must not hold the stop for long; it finds its session ended.
    void wait_released(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, bound, [&] { return phase == Phase::released; });
    }
};

// The stop slot: the channel of the current session's microphone thread. Its lock is taken
// before the buffer lock when a session begins or ends (see recording_buffer.h), never the
// other way round.
Guarded<std::shared_ptr<CaptureChannel>>& stop_slot() {
    static auto* slot = new Guarded<std::shared_ptr<CaptureChannel>>();
    return *slot;
}

// Opens the default microphone. With a session's generation the stream appends to that
// session's audio and the open resets it (when it is still that session's); without one the
// stream's audio is dropped (the permission probe).
Outcome<Stream> open_microphone(std::optional<std::uint64_t> generation) {
    using R = Outcome<Stream>;
    auto* in = app::handle().audio_input;
    std::string why;
    auto format = in ? in->default_input_format(why) : std::nullopt;
    if (!format) return R::failure(why.empty() ? "no microphone" : why);
    const double nominal = format->sample_rate;
    constexpr std::uint32_t max_rate = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t rate = 0;
    if (nominal >= static_cast<double>(max_rate)) rate = max_rate;
    else if (nominal > 0) rate = static_cast<std::uint32_t>(nominal);  // NaN and negatives give 0
    if (generation) (void)open_recording(*generation, rate);  // a late open finds another tag
    if (format->channels == 0) return R::failure("channel count must be at least 1");
    if (rate == 0) return R::failure("sample rate must be at least 1 Hz");
    const unsigned channels = format->channels;
    platform::AudioDataCallback on_data = [](const platform::AudioBuffer&) {};
    if (generation) {
        on_data = [g = *generation, channels](const platform::AudioBuffer& b) {
            if (b.format == platform::SampleFormat::s16)
                append_to_recording(g, {static_cast<const std::int16_t*>(b.data), b.count}, channels);
            else
                append_to_recording(g, {static_cast<const float*>(b.data), b.count}, channels);
        };
    }
    std::string error;
    auto stream = in->build_stream(
        *format, std::move(on_data), [](const std::string& e) { log::line("[rec] microphone error: " + text::for_log(e, log::limits().name_bytes)); }, error);
    if (!stream) return R::failure(error.empty() ? "the input stream could not be built" : error);
    if (auto start_error = stream->start()) return R::failure(*start_error);
    return R::success(std::move(stream));
}

void microphone_thread(std::shared_ptr<CaptureChannel> channel, std::uint64_t generation) {
    auto opened = open_microphone(generation);
    if (!opened.ok()) {
        log::line("[rec] couldn't open the microphone: " + text::for_log(opened.error, log::limits().name_bytes));
        recording_failed(generation);
        channel->mark_released();
        return;
    }
    channel->run_until_stop();
    opened.value->reset();  // released: no callback after this
    channel->mark_released();
}

void level_thread(std::uint64_t generation) {
    auto* clock = app::handle().clock;
    if (!clock) return;
    const auto& p = capture_parameters();
    float previous = 0.0f;
    while (shared().session_generation.load() == generation) {
        clock->sleep_for(std::chrono::milliseconds(p.level_period_ms));
        const float level = recordings().inspect(
            [](const Recordings& b) { return window_level(b.current.samples, b.current.sample_rate); });
        previous = smooth_level(level, previous);
        events::emit_to("pill", "audio-level", previous);
        if (shared().main_wants_level.load()) events::emit_to("main", "audio-level", previous);
    }
}

// Takes the slot's channel while `end` ends the session under the slot lock.
template <class End>
std::shared_ptr<CaptureChannel> end_session(End end) {
    std::shared_ptr<CaptureChannel> channel;
    stop_slot().update([&](std::shared_ptr<CaptureChannel>& slot) {
        if (end()) channel = std::move(slot);
    });
    return channel;
}

}  // namespace

std::uint64_t begin_capture(std::optional<std::string>& error) {
    auto channel = std::make_shared<CaptureChannel>();
    std::shared_ptr<CaptureChannel> previous;
    std::uint64_t generation = 0;
    const bool installed = stop_slot().update([&](std::shared_ptr<CaptureChannel>& slot) {
        generation = begin_recording();
        previous = std::exchange(slot, channel);
    });
    if (!installed || generation == 0) {
        error = "the capture state is broken";
        return generation;
    }
    // After the new generation exists: the old thread releases its stream on its own, and its
    // stream's last buffers find another tag.
    if (previous) previous->request_stop();
    error = spawn_session_worker("microphone", [channel, generation] { microphone_thread(channel, generation); });
    if (!error) error = spawn_session_worker("level meter", [generation] { level_thread(generation); });
    return generation;
}

std::uint64_t end_capture_for_stop() {
    std::uint64_t ended = 0;
    auto channel = end_session([&] {
        ended = end_recording_for_stop();
        return true;
    });
    if (channel) {
        channel->request_stop();
        channel->wait_released(std::chrono::milliseconds(capture_parameters().settle_wait_ms));
    }
    return ended;
}

std::optional<std::uint64_t> end_capture_dropping_audio(std::uint64_t generation) {
    std::optional<std::uint64_t> ended;
    auto channel = end_session([&] {
        ended = end_recording_dropping_audio(generation);
        return ended.has_value();
    });
    if (channel) channel->request_stop();
    return ended;
}

void probe_microphone() {
    if (shared().recording_active.load()) return;
    auto opened = open_microphone(std::nullopt);
    if (!opened.ok()) {
        log::line("[rec] couldn't open the microphone: " + text::for_log(opened.error, log::limits().name_bytes));
        return;
    }
    if (auto* clock = app::handle().clock) clock->sleep_for(std::chrono::milliseconds(capture_parameters().probe_hold_ms));
    opened.value->reset();
}

}  // namespace kelvo::dictation
