/*
 * Records from the PulseAudio server. Connection owns a threaded main loop and a context, connects
 * with a time-out and bounds every wait with a timer on the loop. default_input_format opens a
 * short-lived connection, asks for the default source's name and then its sample spec, and maps it
 * to s16 or f32. build_stream gives a PulseStream its own Connection: build makes the stream and
 * installs its callbacks, start connects the recording and waits for it to be ready, and on_read
 * then hands data to the caller on the loop thread.
 */
#include "platform/linux/pulse_audio_input.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <string>

namespace kelvo::platform {
namespace {

// A connection to the server with its own loop thread. Callbacks run on that thread, under the
// loop's lock; every other use takes the lock.
class Connection {
public:
    explicit Connection(const PulseParameters& parameters) : parameters_(parameters) {}
    ~Connection() { close(); }

    // The state callback is set before connecting and the thread started after it, so no state
    // change goes unsignalled; on failure the partial objects are released by close in the
    // destructor.
    bool open(std::string& error) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return fail(error, "cannot create the audio loop");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvo Flow");
        if (!context_) return fail(error, "cannot create the audio context");
        pa_context_set_state_callback(context_, &Connection::signal_loop, loop_);
        // PA_CONTEXT_NOAUTOSPAWN: no server is started when none runs, and the connection fails
        // instead.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return fail(error, pa_strerror(pa_context_errno(context_)));
        if (pa_threaded_mainloop_start(loop_) < 0) return fail(error, "cannot start the audio loop");
        // started_ tells close that the thread runs and must be locked and stopped.
        started_ = true;
        Lock lock(loop_);
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        // Ends at READY or at any failed or terminated state; only a silence past the time-out
        // counts as unanswered.
        const bool answered = wait(parameters_.connect_timeout_ms, [&] {
            state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!answered) {
            // Lets default_input_format tell a server that did not answer from one that is not
            // there.
            timed_out_ = true;
            return fail(error, "the sound server did not answer within " +
                                   std::to_string(parameters_.connect_timeout_ms) + " ms");
        }
        if (state != PA_CONTEXT_READY) return fail(error, pa_strerror(pa_context_errno(context_)));
        return true;
    }

    // Under the lock: waits until `done()` holds (false when `timeout_ms` pass first). The loop
    // thread wakes this one on every state change and at the deadline.
    template <class Done>
    bool wait(int timeout_ms, Done done) {
        // The alarm lives on this stack frame; the timer is freed before returning, so the
        // callback cannot reach it later.
        struct Alarm {
            pa_threaded_mainloop* loop;
            bool rang = false;
        } alarm{loop_};
        // The deadline is absolute on the loop's clock: 2000 ms gives now plus 2,000,000 µs.
        pa_time_event* timer = pa_context_rttime_new(
            context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout_ms) * PA_USEC_PER_MSEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* p) {
                auto* a = static_cast<Alarm*>(p);
                a->rang = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &alarm);
        bool ok = true;
        while (!done()) {
            // If the timer could not be made, a condition that does not already hold gives false
            // at once rather than an unbounded wait.
            if (alarm.rang || !timer) {
                ok = false;
                break;
            }
            // pa_threaded_mainloop_wait releases the lock while asleep and takes it again before
            // returning, so done() is re-checked under the lock.
            pa_threaded_mainloop_wait(loop_);
        }
        if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        return ok;
    }

    // Under the lock: waits until `op` has finished; false (the operation cancelled) on a time-out.
    bool finish(pa_operation* op) {
        // A null operation means the request could not be sent.
        if (!op) return false;
        const bool done =
            wait(parameters_.query_timeout_ms, [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        // Cancelling stops the operation's callback from running later against the caller's stack
        // data.
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

    // Disconnects under the lock, then unlocks before stopping, since stopping waits for the loop
    // thread to end; pointers are reset, so a second call does nothing.
    void close() {
        if (loop_ && started_) pa_threaded_mainloop_lock(loop_);
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_ && started_) {
            pa_threaded_mainloop_unlock(loop_);
            pa_threaded_mainloop_stop(loop_);
        }
        if (loop_) pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        started_ = false;
    }

    // Holds the loop's lock for a scope.
    struct Lock {
        explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    // The context's state callback; its userdata is the loop, and it only wakes whoever waits.
    static void signal_loop(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    bool timed_out() const { return timed_out_; }

    // Public so that PulseStream and default_input_format can lock the loop and issue requests.
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;

private:
    bool fail(std::string& error, const std::string& text) {
        error = text;
        return false;
    }
    PulseParameters parameters_;
    bool started_ = false;
    bool timed_out_ = false;
};

// Filled by the query callbacks on the loop thread and read after finish returns, under the same
// lock.
struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    std::string default_source;
    std::optional<pa_sample_spec> spec;
};

// 16-bit sources are recorded as they are; float and every other format (s24, s32, u8, the
// other byte order, ...) as float, which the server converts to.
SampleFormat recorded_format(pa_sample_format_t f) {
    // A 24-bit source maps to f32, and the server converts it when recording.
    return f == PA_SAMPLE_S16NE ? SampleFormat::s16 : SampleFormat::f32;
}

pa_sample_format_t pulse_format(SampleFormat f) {
    return f == SampleFormat::s16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
}

class PulseStream final : public AudioInputStream {
public:
    PulseStream(const PulseParameters& parameters, const AudioFormat& format, AudioDataCallback on_data,
                AudioErrorCallback on_error)
        : parameters_(parameters),
          format_(format),
          on_data_(std::move(on_data)),
          on_error_(std::move(on_error)),
          connection_(parameters) {}

    // Callbacks are cleared under the lock before the stream is disconnected, so none runs against
    // a half-destroyed object; stream_ is null when build failed.
    ~PulseStream() override {
        if (connection_.loop_) {
            Connection::Lock lock(connection_.loop_);
            if (stream_) {
                pa_stream_set_read_callback(stream_, nullptr, nullptr);
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
        }
        connection_.close();  // stops the loop thread: no callback runs after this
    }

    // Must succeed before start, which uses stream_ without checking it.
    bool build(std::string& error) {
        if (!connection_.open(error)) return false;
        pa_sample_spec spec{};
        spec.format = pulse_format(format_.sample_format);
        // Out of range values become 0, which the validity check below refuses.
        spec.channels = format_.channels <= PA_CHANNELS_MAX ? static_cast<std::uint8_t>(format_.channels) : 0;
        // A rate of 0 or a negative one fails here and becomes 0, which pa_sample_spec_valid
        // refuses.
        const bool rate_fits = format_.sample_rate > 0 && format_.sample_rate <= PA_RATE_MAX;
        spec.rate = rate_fits ? static_cast<std::uint32_t>(format_.sample_rate) : 0;
        if (!pa_sample_spec_valid(&spec)) {
            error = "invalid sample format (rate or channel count out of range)";
            return false;
        }
        Connection::Lock lock(connection_.loop_);
        // Made under the lock because the loop thread is already running.
        stream_ = pa_stream_new(connection_.context_, "dictation", &spec, nullptr);
        if (!stream_) {
            error = pa_strerror(pa_context_errno(connection_.context_));
            return false;
        }
        pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
        pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
        return true;
    }

    // Before ready_ is set, a failed stream is reported through this return; after it, through
    // on_error_.
    std::optional<std::string> start() override {
        Connection::Lock lock(connection_.loop_);
        pa_buffer_attr attr{};
        // -1 leaves the maximum buffer length to the server.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        const std::uint32_t frame_bytes =
            static_cast<std::uint32_t>(format_.channels) * (format_.sample_format == SampleFormat::s16 ? 2u : 4u);
        // fragsize asks for one fragment_ms of audio per delivery: 48000 Hz, 20 ms, one channel of
        // f32 gives 960 frames × 4 = 3840 bytes. PA_STREAM_ADJUST_LATENCY has the server aim its
        // latency at that size.
        attr.fragsize = static_cast<std::uint32_t>(format_.sample_rate * parameters_.fragment_ms / 1000) * frame_bytes;
        if (pa_stream_connect_record(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            return std::string(pa_strerror(pa_context_errno(connection_.context_)));
        pa_stream_state_t state = PA_STREAM_UNCONNECTED;
        const bool answered = connection_.wait(parameters_.stream_ready_timeout_ms, [&] {
            state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!answered)
            return "the sound server did not start the recording within " +
                   std::to_string(parameters_.stream_ready_timeout_ms) + " ms";
        if (state != PA_STREAM_READY) return std::string(pa_strerror(pa_context_errno(connection_.context_)));
        ready_ = true;
        return std::nullopt;
    }

private:
    // Runs on the loop thread; failures are reported only once recording was ready, and the signal
    // wakes start's wait.
    static void on_state(pa_stream* s, void* self_ptr) {
        auto* self = static_cast<PulseStream*>(self_ptr);
        const auto state = pa_stream_get_state(s);
        if (self->ready_ && state == PA_STREAM_FAILED && self->on_error_)
            self->on_error_(pa_strerror(pa_context_errno(self->connection_.context_)));
        pa_threaded_mainloop_signal(self->connection_.loop_, 0);
    }

    // Peeks and drops until the buffer is empty, since one callback may cover several fragments.
    // count is in samples over all channels: 3840 bytes of f32 gives 960. The data pointer is
    // valid only until pa_stream_drop, so on_data_ must copy what it keeps.
    static void on_read(pa_stream* s, size_t, void* self_ptr) {
        auto* self = static_cast<PulseStream*>(self_ptr);
        const size_t width = self->format_.sample_format == SampleFormat::s16 ? 2 : 4;
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0) {
                if (self->on_error_) self->on_error_(pa_strerror(pa_context_errno(self->connection_.context_)));
                return;
            }
            if (bytes == 0) return;
            // A hole is still dropped, or the next peek would return it again.
            if (data) {  // null data is a hole in the stream: nothing was recorded there
                AudioBuffer b;
                b.format = self->format_.sample_format;
                b.data = data;
                b.count = bytes / width;
                self->on_data_(b);
            }
            pa_stream_drop(s);
        }
    }

    PulseParameters parameters_;
    AudioFormat format_;
    AudioDataCallback on_data_;
    AudioErrorCallback on_error_;
    Connection connection_;
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
};

}  // namespace

PulseParameters default_pulse_parameters() { return {}; }

PulseAudioInput::PulseAudioInput(PulseParameters parameters) : parameters_(parameters) {}

// When no server can be reached, the result is no format and `error` is left unchanged.
std::optional<AudioFormat> PulseAudioInput::default_input_format(std::string& error) {
    Connection c(parameters_);
    std::string connect_error;
    if (!c.open(connect_error)) {
        // No server to reach is no microphone; one that does not answer is said so.
        if (c.timed_out()) error = connect_error;
        return std::nullopt;
    }
    SourceQuery q;
    q.loop = c.loop_;
    Connection::Lock lock(c.loop_);
    const auto timed_out = [&] {
        error = "the sound server did not answer within " + std::to_string(parameters_.query_timeout_ms) + " ms";
        return std::nullopt;
    };
    // Asks for the server's information to learn the default source's name; a time-out reports the
    // failure in `error`.
    if (!c.finish(pa_context_get_server_info(
            c.context_,
            [](pa_context*, const pa_server_info* info, void* p) {
                auto* q = static_cast<SourceQuery*>(p);
                if (info && info->default_source_name) q->default_source = info->default_source_name;
                pa_threaded_mainloop_signal(q->loop, 0);
            },
            &q)))
        return timed_out();
    if (q.default_source.empty()) return std::nullopt;  // no microphone
    if (!c.finish(pa_context_get_source_info_by_name(
            c.context_, q.default_source.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* p) {
                auto* q = static_cast<SourceQuery*>(p);
                // Data arrives with eol == 0, and the final call carries no entry.
                if (eol == 0 && info) q->spec = info->sample_spec;
                pa_threaded_mainloop_signal(q->loop, 0);
            },
            &q)))
        return timed_out();
    if (!q.spec) return std::nullopt;
    AudioFormat f;
    f.sample_format = recorded_format(q.spec->format);
    // The name is that of the recorded format, so a 24-bit source is named as float.
    const char* name = pa_sample_format_to_string(pulse_format(f.sample_format));
    f.format_name = name ? name : "unknown";
    f.channels = q.spec->channels;
    f.sample_rate = q.spec->rate;
    return f;
}

std::unique_ptr<AudioInputStream> PulseAudioInput::build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                                AudioErrorCallback on_error, std::string& error) {
    // A format outside s16 and f32 is refused before any connection; when build fails, the
    // stream's destructor closes what it opened.
    if (format.sample_format == SampleFormat::other) {
        error = "unsupported sample format " + format.format_name;
        return nullptr;
    }
    auto stream = std::make_unique<PulseStream>(parameters_, format, std::move(on_data), std::move(on_error));
    if (!stream->build(error)) return nullptr;
    return stream;
}

}  // namespace kelvo::platform
