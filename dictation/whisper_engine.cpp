/*
 * Owns the process's single whisper.cpp model and runs language detection and transcription on it.
 * All engine state lives in a process-wide slot guarded by one mutex. EngineLock holds that mutex
 * and loads the model on first use, and only then do detect_language and transcribe touch the
 * context and its decoding state. A model file that whisper.cpp refused is remembered by path,
 * size and modification time, so it is not loaded again while unchanged. Error texts are built
 * from whisper.cpp's own error log, captured per thread, and test hooks can observe decode
 * parameters, abort checks and model places.
 */
#include "dictation/whisper_engine.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <whisper.h>

#include "app/log.h"
#include "app/threads.h"
#include "dictation/cpu_budget.h"
#include "dictation/decode_parameters.h"
#include "dictation/parameters.h"
#include "dictation/segments.h"
#include "dictation/utf8_text.h"
#include "platform/text/log_text.h"

namespace kelvo::dictation {
namespace {

// Built on first use and kept for the whole process; initialisation of function-local statics is
// thread-safe.
const EngineParameters& engine_parameters() {
    static const EngineParameters p = default_engine_parameters();
    return p;
}

// A model file whisper.cpp refused. Each refused load leaks a model-sized buffer inside
// whisper.cpp, so the same file is not offered again until it changes.
struct RejectedModel {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    std::string error;
};

struct Slot {
    // Set only by load, with whisper_free as its deleter; an empty context means the model is not
    // loaded.
    std::shared_ptr<whisper_context> context;
    // Owned by the slot and freed in free_slot before the context it was made from.
    whisper_state* state = nullptr;
    std::optional<std::string> voice_detector;
    std::optional<RejectedModel> rejected;
};

// Any filesystem error yields no stamp. A failed load without a stamp is not remembered, so that
// file is tried again on the next call.
std::optional<RejectedModel> model_file_stamp(const std::string& path) {
    std::error_code ec;
    RejectedModel r{path, std::filesystem::file_size(path, ec), {}, {}};
    if (ec) return std::nullopt;
    r.modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return r;
}

std::mutex& engine_mutex() {
    // Allocated and never deleted, so it is never destroyed at exit, like the slot and the hooks
    // below.
    static auto* m = new std::mutex();
    return *m;
}

// Guarded by the engine mutex.
Slot& slot() {
    static auto* s = new Slot();
    return *s;
}

// Tests replace where models are looked for. Kept for the whole process, as the pre-warm
// thread may still read it while static objects are destroyed at exit.
struct PlacesOverride {
    std::mutex mutex;
    std::optional<ModelPlaces> places;
};
PlacesOverride& places_override() {
    static auto* p = new PlacesOverride();
    return *p;
}

ModelPlaces model_places() {
    auto& o = places_override();
    std::lock_guard lock(o.mutex);
    return o.places ? *o.places : current_model_places();
}

// whisper.cpp reports why something failed only through its log: keep the last error of this
// thread for the error text, and keep the rest of its chatter out of the process log.
thread_local std::string last_engine_error;

// The error names files whose paths come from outside (the environment, the home folder), and it
// reaches the log and the page: one line, nothing that could forge another.
constexpr std::size_t engine_error_bytes = 400;

void on_engine_log(ggml_log_level level, const char* text, void*) {
    if (level != GGML_LOG_LEVEL_ERROR || !text) return;
    // Only error-level lines are kept, each overwriting the last, trimmed and cut to
    // engine_error_bytes.
    last_engine_error = text::for_log(trim(text), engine_error_bytes);
}

void quiet_engine_log() {
    static std::once_flag once;
    // Installs the handler once per process; ensure_loaded calls this before any load.
    std::call_once(once, [] { whisper_log_set(on_engine_log, nullptr); });
}

// For example, "decoding failed" with code -2 and a logged error "bad input" gives "decoding
// failed (code -2): bad input"; code 0 adds no code.
std::string engine_error(const std::string& what, int code) {
    std::string text = what;
    if (code != 0) text += " (code " + std::to_string(code) + ")";
    if (!last_engine_error.empty()) text += ": " + last_engine_error;
    return text;
}

void free_slot(Slot& s) {
    // The state goes first; the context it was made from is released afterwards.
    if (s.state) whisper_free_state(s.state);
    s.state = nullptr;
    s.context.reset();
    s.voice_detector.reset();
}

std::optional<std::string> load(Slot& s) {
    const auto t0 = std::chrono::steady_clock::now();
    auto dir = find_model_directory(model_places());
    if (!dir) return "the speech model isn't installed (models/ggml-base.bin)";
    const auto model_path = (std::filesystem::path(*dir) / speech_model_name).string();

    whisper_context_params cp = whisper_context_default_params();
    cp.use_gpu = false;
    cp.flash_attn = false;
    cp.gpu_device = 0;
    cp.dtw_token_timestamps = false;
    cp.dtw_aheads_preset = WHISPER_AHEADS_NONE;
    cp.dtw_n_top = -1;
    cp.dtw_aheads = {0, nullptr};
    cp.dtw_mem_size = engine_parameters().dtw_mem_size_bytes;
    auto stamp = model_file_stamp(model_path);
    // When the path, size and modification time match the refused file, the stored error is
    // returned without calling whisper.cpp.
    if (stamp && s.rejected && s.rejected->path == stamp->path && s.rejected->size == stamp->size &&
        s.rejected->modified == stamp->modified)
        return s.rejected->error;
    // Cleared before each call, so the error text carries only what this call logged.
    last_engine_error.clear();
    whisper_context* raw = whisper_init_from_file_with_params_no_state(model_path.c_str(), cp);
    if (!raw) {
        std::string error = "couldn't load the speech model: " + engine_error("the file was rejected", 0);
        if (stamp) {
            stamp->error = error;
            s.rejected = std::move(stamp);
        }
        return error;
    }
    s.rejected.reset();
    std::shared_ptr<whisper_context> context(raw, whisper_free);

    last_engine_error.clear();
    whisper_state* state = whisper_init_state(context.get());
    // On this failure the new context is freed as it leaves scope and the slot keeps what it held;
    // no refusal is recorded, so the next call loads again.
    if (!state) return "couldn't start the speech model: " + engine_error("no decoding state", 0);

    std::optional<std::string> detector;
    const auto vad_path = std::filesystem::path(*dir) / voice_detector_name;
    std::error_code ec;
    (void)std::filesystem::status(vad_path, ec);
    // Any error from status means no detector, and decoding runs with voice detection off. The
    // path is made valid UTF-8 before it is kept.
    if (ec) log::line("[speech] no voice detector (" + ec.message() + "), so silence isn't trimmed");
    else detector = replace_invalid_utf8(vad_path.string());

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    log::line("[speech] model loaded in " + std::to_string(ms.count()) + " ms");
    // The old slot is freed only here, after every step has succeeded, so a failed load leaves it
    // untouched.
    free_slot(s);
    s.context = std::move(context);
    s.state = state;
    s.voice_detector = std::move(detector);
    return std::nullopt;
}

// Tests only: called each time whisper.cpp looks at an abort flag, before it reads it.
struct AbortCheckHook {
    std::atomic<bool> set{false};
    std::mutex mutex;
    std::function<void()> hook;
};
AbortCheckHook& abort_check_hook() {
    static auto* h = new AbortCheckHook();
    return *h;
}

// Called by whisper.cpp between the nodes of a graph (on one of its threads) and after each pass.
bool abort_requested(void* flag) {
    auto& h = abort_check_hook();
    // The atomic lets ordinary runs skip the mutex. A test hook is copied under the lock and
    // called outside it, so the hook may itself replace the hook.
    if (h.set.load()) {
        std::function<void()> hook;
        {
            std::lock_guard lock(h.mutex);
            hook = h.hook;
        }
        if (hook) hook();
    }
    return static_cast<const std::atomic<bool>*>(flag)->load();
}

// Set for the state's own encoder and decoder passes (language detection) while it lives.
struct StateAbort {
    whisper_state* state;
    // With no abort flag nothing is set, yet the destructor still clears the callback; copying is
    // deleted so that clearing happens exactly once.
    StateAbort(whisper_state* st, const std::atomic<bool>* abort) : state(st) {
        if (abort) whisper_set_abort_callback_with_state(state, abort_requested, const_cast<std::atomic<bool>*>(abort));
    }
    ~StateAbort() { whisper_set_abort_callback_with_state(state, nullptr, nullptr); }
    StateAbort(const StateAbort&) = delete;
    StateAbort& operator=(const StateAbort&) = delete;
};

Outcome<DetectedLanguage> detect(Slot& s, std::span<const float> samples, const std::atomic<bool>* abort) {
    using R = Outcome<DetectedLanguage>;
    const int threads = engine_threads();
    last_engine_error.clear();
    const int mel = whisper_pcm_to_mel_with_state(s.context.get(), s.state, samples.data(),
                                                  static_cast<int>(samples.size()), threads);
    if (mel != 0) return R::failure(engine_error("couldn't compute the spectrogram", mel));
    // Checked between the spectrogram and the detection, so a stop requested meanwhile skips the
    // encoder pass.
    if (abort && abort->load()) return R::failure("couldn't detect the language: stopped");
    // One probability per language id, from 0 to whisper_lang_max_id inclusive.
    std::vector<float> probs(static_cast<size_t>(whisper_lang_max_id()) + 1, 0.0f);
    StateAbort abortable(s.state, abort);
    const int id = whisper_lang_auto_detect_with_state(s.context.get(), s.state, 0, threads, probs.data());
    if (id < 0) return R::failure(engine_error("couldn't detect the language", id));
    const char* code = whisper_lang_str(id);
    DetectedLanguage result;
    // An empty or missing code falls back to "en"; an id outside the table gets probability 0.
    result.code = code && *code ? code : "en";
    result.probability = static_cast<size_t>(id) < probs.size() ? probs[static_cast<size_t>(id)] : 0.0f;
    return R::success(std::move(result));
}


struct DecodeObserver {
    std::mutex mutex;
    std::function<void(const whisper_full_params&)> observe;
};
DecodeObserver& decode_observer() {
    static auto* o = new DecodeObserver();
    return *o;
}

// The observer is copied under the lock and called outside it, so a test may swap it from inside
// the call.
void observe_decode(const whisper_full_params& p) {
    auto& o = decode_observer();
    std::function<void(const whisper_full_params&)> observe;
    {
        std::lock_guard lock(o.mutex);
        observe = o.observe;
    }
    if (observe) observe(p);
}

}  // namespace

// The returned parameters point into language, initial_prompt and voice_detector, so these must
// outlive the decode that uses them, as they do in transcribe.
whisper_full_params decode_parameters(bool quick, const std::string& language,
                                      const std::optional<std::string>& initial_prompt,
                                      const std::optional<std::string>& voice_detector,
                                      const std::atomic<bool>* abort) {
    const auto& e = engine_parameters();
    // Quick decodes use greedy sampling and final ones use beam search; only the matching part of
    // the parameters is tuned.
    whisper_full_params p = whisper_full_default_params(quick ? WHISPER_SAMPLING_GREEDY : WHISPER_SAMPLING_BEAM_SEARCH);
    if (quick) {
        p.greedy.best_of = e.greedy_best_of;
    } else {
        p.beam_search.beam_size = e.beam_size;
        p.beam_search.patience = e.beam_patience;
    }
    p.n_threads = engine_threads();
    p.translate = false;
    p.no_context = true;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.language = language.c_str();
    p.initial_prompt = initial_prompt ? initial_prompt->c_str() : nullptr;
    p.suppress_blank = true;
    p.suppress_nst = true;
    // The abort flag is handed only to quick decodes; a final decode never receives it.
    if (quick && abort) {
        p.abort_callback = abort_requested;
        p.abort_callback_user_data = const_cast<std::atomic<bool>*>(abort);
    } else {
        p.abort_callback = nullptr;
        p.abort_callback_user_data = nullptr;
    }
    // Voice detection is on exactly when load found a detector file.
    p.vad = voice_detector.has_value();
    p.vad_model_path = voice_detector ? voice_detector->c_str() : nullptr;
    p.vad_params.threshold = e.vad_threshold;
    p.vad_params.min_speech_duration_ms = e.vad_min_speech_ms;
    p.vad_params.min_silence_duration_ms = e.vad_min_silence_ms;
    p.vad_params.max_speech_duration_s = e.vad_max_speech_s;
    p.vad_params.speech_pad_ms = e.vad_speech_pad_ms;
    p.vad_params.samples_overlap = e.vad_samples_overlap_s;
    return p;
}

void set_decode_observer_for_tests(std::function<void(const whisper_full_params&)> observer) {
    auto& o = decode_observer();
    std::lock_guard lock(o.mutex);
    o.observe = std::move(observer);
}

std::optional<std::string> initial_prompt_for(const std::string& language, const std::string& prompt) {
    // Cut at the first NUL, where whisper.cpp would stop reading the C string anyway: a prompt
    // with a NUL after "ab" becomes "ab".
    std::string c_prompt = prompt.substr(0, prompt.find('\0'));
    // The prompt is used only for English and only when it is not blank; the untrimmed text is
    // what gets returned.
    if (language != "en" || trim(c_prompt).empty()) return std::nullopt;
    return c_prompt;
}

int engine_threads_for(int usable) {
    // ggml's workers spin while they wait for each other: more threads than CPUs is far slower.
    usable = std::max(usable, 1);
    // Half the usable CPUs, raised to min_threads but never above the usable count. With 8 CPUs
    // this gives 4 unless min_threads is larger; a usable count of 0 counts as 1.
    return std::min(std::max(usable / 2, engine_parameters().min_threads), usable);
}

int voice_detector_threads_for(int decode_threads) {
    // vad_threads capped by the decode's thread count, and never below 1.
    return std::max(1, std::min(engine_parameters().vad_threads, decode_threads));
}

int engine_threads() {
#if defined(__SANITIZE_THREAD__)
    // ggml is built without the sanitizer: ThreadSanitizer still checks the memcpy and memset of
    // its worker threads and spends minutes per decode on (suppressed) reports. One thread keeps
    // sanitizer runs quick and changes nothing the tests check.
    return 1;
#endif
    return engine_threads_for(usable_cpus());
}

// Blocks until the engine mutex is free; the returned EngineLock holds it.
EngineLock EngineLock::wait() { return EngineLock(std::unique_lock(engine_mutex())); }

std::optional<EngineLock> EngineLock::try_take() {
    // Returns nothing instead of waiting when another holder has the engine.
    std::unique_lock lock(engine_mutex(), std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return EngineLock(std::move(lock));
}

std::optional<std::string> EngineLock::ensure_loaded() {
    quiet_engine_log();
    // A loaded context means there is nothing to do. load runs only while the context is empty,
    // and any exception it throws becomes error text.
    if (slot().context) return std::nullopt;
    try {
        return load(slot());
    } catch (const std::exception& e) {
        return std::string("couldn't load the speech model: ") + e.what();
    }
}

Outcome<DetectedLanguage> EngineLock::detect_language(std::span<const float> samples,
                                                      const std::atomic<bool>* abort) {
    if (auto error = ensure_loaded()) return Outcome<DetectedLanguage>::failure(*error);
    try {
        return detect(slot(), samples, abort);
    } catch (const std::exception& e) {
        return Outcome<DetectedLanguage>::failure(std::string("couldn't detect the language: ") + e.what());
    }
}

Outcome<Transcript> EngineLock::transcribe(std::span<const float> samples, const std::string& prompt,
                                           const std::optional<std::string>& language, bool quick,
                                           const std::atomic<bool>* abort) {
    using R = Outcome<Transcript>;
    // Short audio gives an empty transcript before the model is even loaded.
    if (samples.size() < engine_parameters().min_samples) return R::success({});  // under 0.1 s: nothing to hear
    if (auto error = ensure_loaded()) return R::failure(*error);
    Slot& s = slot();
    try {
        std::string code;
        // A language whisper.cpp knows is used as given; otherwise it is detected from the same
        // samples, and that detection can be aborted only for quick decodes.
        if (language && whisper_lang_id(language->c_str()) != -1) {
            code = *language;
        } else {
            auto detected = detect(s, samples, quick ? abort : nullptr);
            if (!detected.ok()) return R::failure(detected.error);
            code = detected.value->code;
        }
        const auto initial_prompt = initial_prompt_for(code, prompt);

        const whisper_full_params p = decode_parameters(quick, code, initial_prompt, s.voice_detector, abort);
        observe_decode(p);
        last_engine_error.clear();
        const int rc = whisper_full_with_state(s.context.get(), s.state, p, samples.data(),
                                               static_cast<int>(samples.size()));
        if (rc != 0) return R::failure(engine_error("decoding failed", rc));
        std::vector<std::string> segments;
        const int n = whisper_full_n_segments_from_state(s.state);
        for (int i = 0; i < n; ++i) {
            const char* text = whisper_full_get_segment_text_from_state(s.state, i);
            // A null segment text counts as empty, so segment order is kept.
            segments.emplace_back(text ? text : "");
        }
        return R::success({join_segments(segments), code});
    } catch (const std::exception& e) {
        return R::failure(std::string("decoding failed: ") + e.what());
    }
}

void start_prewarm() {
    // Loads the model on a background thread, taking the engine lock like any other caller. A
    // failure is only logged, and the next ensure_loaded tries again unless the same file was
    // refused and is unchanged.
    threads::start_one_shot("speech model pre-warm", [] {
        auto engine = EngineLock::wait();
        if (auto error = engine.ensure_loaded()) log::line("[speech] " + *error);
    });
}

void set_abort_check_hook_for_tests(std::function<void()> hook) {
    auto& h = abort_check_hook();
    std::lock_guard lock(h.mutex);
    h.set.store(static_cast<bool>(hook));
    h.hook = std::move(hook);
}

void set_model_places_for_tests(std::optional<ModelPlaces> places) {
    auto& o = places_override();
    std::lock_guard lock(o.mutex);
    o.places = std::move(places);
}

void unload_engine_for_tests() {
    auto engine = EngineLock::wait();
    // Frees under the engine lock, so no decode is running at the time; the next ensure_loaded
    // loads the model again.
    free_slot(slot());
}

}  // namespace kelvo::dictation

// whisper.cpp asks this for its voice detector's thread count (see whisper-threads-and-abort.patch).
extern "C" int kelvo_vad_threads(int decode_threads) {
    return kelvo::dictation::voice_detector_threads_for(decode_threads);
}
