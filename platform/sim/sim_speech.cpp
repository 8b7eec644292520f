/*
 * Simulates a speech recogniser that answers from a script guarded by the facility's mutex, while
 * each Task has its own mutex for its cancel and end state. append reads the script on every call
 * to report the next partial. end_audio copies it once to deliver an error, an immediate final, or
 * a final from a thread after the delay. Cancel or destruction stops that thread.
 */
#include "platform/sim/sim_speech.h"

namespace kelvo::platform {

struct SimSpeech::Task final : SpeechTask {
    SimSpeech* owner = nullptr;
    SpeechResultHandler on_result;
    std::size_t next_partial = 0;
    std::optional<double> rate;

    std::mutex mutex;  // guards cancelled and ended; held while a result is handed over
    std::condition_variable cv;
    bool cancelled = false;
    bool ended = false;
    std::thread late_final;

    // Dropped without a cancel: the late final is not delivered any more, but the task does not
    // count as cancelled (the system's own task would go on running, unreachable).
    ~Task() override { stop(); }

    void report(const SpeechResult& r) {
        std::lock_guard lock(mutex);
        // Holding the task mutex during the handler means stop cannot return while a result is
        // being handed over.
        if (!cancelled) on_result(r);
    }

    void append(std::span<const float> samples, double sample_rate) override {
        std::optional<std::string> partial;
        {
            std::lock_guard lock(owner->mutex_);
            // rate starts empty, so the first append always records its rate: appends at 48000,
            // 48000, 16000 record [48000, 16000].
            if (rate != sample_rate) owner->seen_.rates.push_back(sample_rate);
            rate = sample_rate;
            owner->seen_.samples += samples.size();
            // Partials come from the script as it stands at each append, so a partials list
            // changed mid-task applies from the next index on.
            if (next_partial < owner->script_.partials.size()) partial = owner->script_.partials[next_partial++];
        }
        if (partial) report({partial, false, false});
    }

    void end_audio() override {
        Script s;
        {
            std::lock_guard lock(owner->mutex_);
            s = owner->script_;
        }
        {
            std::lock_guard lock(mutex);
            // A second end, or an end after cancel, does nothing.
            if (ended || cancelled) return;
            ended = true;
            if (!s.error_at_end && s.final_text && s.final_delay.count() > 0) {
                // Made under the lock, so a cancel on another thread always sees it to join.
                late_final = std::thread([this, text = *s.final_text, delay = s.final_delay] {
                    std::unique_lock wait(mutex);
                    // Returns without a result once stop sets cancelled; the wait releases the
                    // mutex meanwhile, so stop can take it.
                    if (cv.wait_for(wait, delay, [&] { return cancelled; })) return;
                    on_result({text, true, false});
                });
                return;
            }
        }
        // error_at_end wins over any final text, delayed or not; with neither scripted, nothing is
        // reported.
        if (s.error_at_end) return report({std::nullopt, false, true});
        if (s.final_text) report({s.final_text, true, false});
    }

    // True the first time.
    bool stop() {
        std::thread pending;
        {
            std::lock_guard lock(mutex);
            if (cancelled) return false;
            cancelled = true;
            cv.notify_all();
            pending = std::move(late_final);
        }
        // Joined after unlocking, since the waiting thread needs the mutex to see cancelled and
        // exit.
        if (pending.joinable()) pending.join();
        return true;
    }

    void cancel() override {
        if (!stop()) return;
        std::lock_guard lock(owner->mutex_);
        ++owner->seen_.tasks_cancelled;
    }
};

SimSpeech::~SimSpeech() = default;

void SimSpeech::script(Script s) {
    std::lock_guard lock(mutex_);
    script_ = std::move(s);
}

SimSpeech::Script SimSpeech::scripted() const {
    std::lock_guard lock(mutex_);
    return script_;
}

void SimSpeech::on_task_start(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_task_start_ = std::move(hook);
}

SimSpeech::Seen SimSpeech::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void SimSpeech::deliver(const SpeechResult& result) {
    SpeechResultHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = last_handler_;
    }
    if (handler) handler(result);
}

int SimSpeech::auth_status() {
    std::lock_guard lock(mutex_);
    return script_.auth_status;
}

void SimSpeech::request_auth() {
    std::lock_guard lock(mutex_);
    ++seen_.auth_requests;
}

std::string SimSpeech::user_locale() {
    std::lock_guard lock(mutex_);
    return script_.user_locale;
}

bool SimSpeech::recognises_on_device(const std::string& locale) {
    std::lock_guard lock(mutex_);
    return script_.on_device.count(locale) > 0;
}

std::unique_ptr<SpeechTask> SimSpeech::start_task(const std::string&, const std::vector<std::string>& contextual,
                                                  SpeechResultHandler on_result) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = on_task_start_;
    }
    // Run without the lock so the hook can itself call start_task without blocking on the
    // non-recursive mutex.
    if (hook) hook();
    std::lock_guard lock(mutex_);
    if (!script_.task_starts) return nullptr;
    ++seen_.tasks_started;
    seen_.contextual_strings = contextual;
    // A copy is kept for deliver, which calls it without checking whether this task was cancelled
    // or dropped.
    last_handler_ = on_result;
    auto task = std::make_unique<Task>();
    task->owner = this;
    task->on_result = std::move(on_result);
    return task;
}

}  // namespace kelvo::platform
