#include "platform/linux/pulse_audio_input.h"

#include <pulse/pulseaudio.h>

#include <string>

namespace kelvo::platform {
namespace {

// A connection to the server with its own loop thread. Callbacks run on that thread, under the
// loop's lock; every other use takes the lock.
class Connection {
public:
    ~Connection() { close(); }

    bool open(std::string& error) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return fail(error, "cannot create the audio loop");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvo Flow");
        if (!context_) return fail(error, "cannot create the audio context");
        pa_context_set_state_callback(context_, &Connection::signal_loop, loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return fail(error, pa_strerror(pa_context_errno(context_)));
        if (pa_threaded_mainloop_start(loop_) < 0) return fail(error, "cannot start the audio loop");
        started_ = true;
        Lock lock(loop_);
        for (;;) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state)) return fail(error, pa_strerror(pa_context_errno(context_)));
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // Waits (under the lock) until `op` has finished.
    void finish(pa_operation* op) {
        if (!op) return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(op);
    }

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

    struct Lock {
        explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    static void signal_loop(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;

private:
    bool fail(std::string& error, const std::string& text) {
        error = text;
        return false;
    }
    bool started_ = false;
};

struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    std::string default_source;
    std::optional<pa_sample_spec> spec;
};

SampleFormat sample_format_of(pa_sample_format_t f) {
    if (f == PA_SAMPLE_FLOAT32NE) return SampleFormat::f32;
    if (f == PA_SAMPLE_S16NE) return SampleFormat::s16;
    return SampleFormat::other;
}

class PulseStream final : public AudioInputStream {
public:
    PulseStream(const AudioFormat& format, AudioDataCallback on_data, AudioErrorCallback on_error)
        : format_(format), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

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

    bool build(std::string& error) {
        if (!connection_.open(error)) return false;
        pa_sample_spec spec{};
        spec.format = format_.sample_format == SampleFormat::s16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
        spec.channels = static_cast<std::uint8_t>(format_.channels);
        spec.rate = static_cast<std::uint32_t>(format_.sample_rate);
        if (!pa_sample_spec_valid(&spec)) {
            error = "invalid sample format (rate or channel count out of range)";
            return false;
        }
        Connection::Lock lock(connection_.loop_);
        stream_ = pa_stream_new(connection_.context_, "dictation", &spec, nullptr);
        if (!stream_) {
            error = pa_strerror(pa_context_errno(connection_.context_));
            return false;
        }
        pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
        pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
        return true;
    }

    std::optional<std::string> start() override {
        Connection::Lock lock(connection_.loop_);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(format_.sample_rate / 100) *
                        static_cast<std::uint32_t>(format_.channels) *
                        (format_.sample_format == SampleFormat::s16 ? 2u : 4u);  // about 10 ms
        if (pa_stream_connect_record(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            return std::string(pa_strerror(pa_context_errno(connection_.context_)));
        for (;;) {
            const auto state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) {
                ready_ = true;
                return std::nullopt;
            }
            if (!PA_STREAM_IS_GOOD(state)) return std::string(pa_strerror(pa_context_errno(connection_.context_)));
            pa_threaded_mainloop_wait(connection_.loop_);
        }
    }

private:
    static void on_state(pa_stream* s, void* self_ptr) {
        auto* self = static_cast<PulseStream*>(self_ptr);
        const auto state = pa_stream_get_state(s);
        if (self->ready_ && state == PA_STREAM_FAILED && self->on_error_)
            self->on_error_(pa_strerror(pa_context_errno(self->connection_.context_)));
        pa_threaded_mainloop_signal(self->connection_.loop_, 0);
    }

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

    AudioFormat format_;
    AudioDataCallback on_data_;
    AudioErrorCallback on_error_;
    Connection connection_;
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
};

}  // namespace

std::optional<AudioFormat> PulseAudioInput::default_input_format() {
    Connection c;
    std::string error;
    if (!c.open(error)) return std::nullopt;
    SourceQuery q;
    q.loop = c.loop_;
    Connection::Lock lock(c.loop_);
    c.finish(pa_context_get_server_info(
        c.context_,
        [](pa_context*, const pa_server_info* info, void* p) {
            auto* q = static_cast<SourceQuery*>(p);
            if (info && info->default_source_name) q->default_source = info->default_source_name;
            pa_threaded_mainloop_signal(q->loop, 0);
        },
        &q));
    if (q.default_source.empty()) return std::nullopt;
    c.finish(pa_context_get_source_info_by_name(
        c.context_, q.default_source.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* p) {
            auto* q = static_cast<SourceQuery*>(p);
            if (eol == 0 && info) q->spec = info->sample_spec;
            pa_threaded_mainloop_signal(q->loop, 0);
        },
        &q));
    if (!q.spec) return std::nullopt;
    AudioFormat f;
    f.sample_format = sample_format_of(q.spec->format);
    f.format_name = pa_sample_format_to_string(q.spec->format) ? pa_sample_format_to_string(q.spec->format) : "unknown";
    f.channels = q.spec->channels;
    f.sample_rate = q.spec->rate;
    return f;
}

std::unique_ptr<AudioInputStream> PulseAudioInput::build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                                AudioErrorCallback on_error, std::string& error) {
    if (format.sample_format == SampleFormat::other) {
        error = "unsupported sample format " + format.format_name;
        return nullptr;
    }
    auto stream = std::make_unique<PulseStream>(format, std::move(on_data), std::move(on_error));
    if (!stream->build(error)) return nullptr;
    return stream;
}

}  // namespace kelvo::platform
