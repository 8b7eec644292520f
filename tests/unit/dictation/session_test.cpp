// The dictation session through its commands, on the sim microphone and the tiny models.
#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/handlers.h"
#include "app/shared_state.h"
#include "app/threads.h"
#include "dictation/capture.h"
#include "app/command_modules.h"
#include "dictation/recogniser.h"
#include "dictation/recording_buffer.h"
#include "dictation/session.h"
#include "platform/sim/sim_speech.h"
#include "speech_bridge/speech_bridge.h"
#include "dictation/decode_parameters.h"
#include "dictation/whisper_engine.h"
#include "dictation/workers.h"
#include "platform/sim/sim_audio_input.h"
#include "test_models.h"
#include "tests/unit/test_support.h"

namespace kelvo::dictation {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Polls for a condition; gives up after a generous deadline so a fault fails instead of hanging.
template <class F>
bool eventually(F condition, std::chrono::seconds deadline = 60s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Lets a thread through once the test opens it; opened for good at the end of a test.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool is_open = false;
    int waiting = 0;
    void wait() {
        std::unique_lock lock(mutex);
        ++waiting;
        cv.wait(lock, [&] { return is_open; });
        --waiting;
    }
    void open() {
        std::lock_guard lock(mutex);
        is_open = true;
        cv.notify_all();
    }
    int waiters() {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// Joins the thread however the test leaves the scope, unblocking it first when it was not
// joined yet, so a failed assertion never ends the test with a thread still waiting.
struct JoinedAtExit {
    std::thread& thread;
    std::function<void()> unblock;
    ~JoinedAtExit() {
        if (!thread.joinable()) return;
        unblock();
        thread.join();
    }
};

// A recogniser whose answers the test sets. Like the system's, it holds one recognition at a
// time: starting one replaces (and so cancels) the one before.
struct ScriptedRecogniser final : Recogniser {
    std::atomic<int> starts{0}, cancels{0}, replaced{0}, appended{0};
    std::optional<std::string> final_text;
    // When set, the first status query from a thread other than `test_thread` waits at this gate
    // (a feeder that is late to start its recognition).
    Gate* hold_first_feeder = nullptr;
    std::thread::id test_thread = std::this_thread::get_id();
    std::atomic<bool> held_one{false};
    // Runs inside the first start, before it returns.
    std::function<void()> during_first_start;
    // When set, the first finish waits at this gate (a final text that takes its time).
    Gate* hold_first_finish = nullptr;
    std::atomic<bool> finish_held{false};

    std::mutex mutex;  // guards current
    int current = 0;   // the open recognition, 0: none

    int auth_status() override {
        if (hold_first_feeder && std::this_thread::get_id() != test_thread && !held_one.exchange(true))
            hold_first_feeder->wait();
        return 3;
    }
    std::optional<std::string> english_locale() override { return "en-GB"; }
    bool start(const std::string&, const std::string&) override {
        const int n = ++starts;
        if (n == 1 && during_first_start) during_first_start();
        std::lock_guard lock(mutex);
        if (current) ++replaced;
        current = n;
        return true;
    }
    void append(std::span<const float> s, double) override { appended += static_cast<int>(s.size()); }
    std::string partial() override { return "partial words"; }
    void end_audio() override {}
    std::optional<std::string> finish(int) override {
        if (hold_first_finish && !finish_held.exchange(true)) hold_first_finish->wait();
        std::lock_guard lock(mutex);
        current = 0;
        return final_text;
    }
    void cancel() override {
        std::lock_guard lock(mutex);
        if (current) ++cancels;
        current = 0;
    }
    int open_recognition() {
        std::lock_guard lock(mutex);
        return current;
    }
};

struct SessionTest : test::SimApp {
    platform::SimAudioInput mic;
    Gate open_gate, release_gate, feeder_gate;

    void SetUp() override {
        SimApp::SetUp();
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
        test::use_audio_input(&mic);
        use_models("en");
        reset_session_for_tests();
        set_recogniser(nullptr);
    }
    void TearDown() override {
        mic.on_open(nullptr);
        mic.on_release(nullptr);
        open_gate.open();
        release_gate.open();
        feeder_gate.open();
        abort_recording();
        clock.release_all();
        EXPECT_TRUE(eventually([] { return session_workers() == 0; })) << "a session worker did not end";
        set_recogniser(nullptr);
        test::use_audio_input(nullptr);
        set_model_places_for_tests(std::nullopt);
        unload_engine_for_tests();
        models_in_use().clear();
        bridge::clear_handlers_for_tests();
        shared().main_wants_level = false;
        SimApp::TearDown();
    }
    static std::string& models_in_use() {
        static std::string dir;  // the places keep a pointer to it
        return dir;
    }
    static void use_models(const std::string& language) {
        std::string& dir = models_in_use();
        if (dir == test::test_models(language).string()) return;
        unload_engine_for_tests();
        dir = test::test_models(language).string();
        set_model_places_for_tests(ModelPlaces{dir.c_str(), "", ""});
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(EngineLock::wait().ensure_loaded(), std::nullopt);
        ::testing::internal::GetCapturedStdout();
    }
    // Starts a recording and hands it the first `frames` of `samples` (all by default) once the
    // stream runs.
    void record(const std::vector<float>& samples, std::size_t frames = SIZE_MAX) {
        mic.set_source(samples);
        const int streams = mic.streams_started();
        ASSERT_TRUE(test::call("start_native_recording", json::object()).ok);
        // Its own stream: an earlier session's may still be releasing.
        ASSERT_TRUE(eventually([&] { return mic.streams_started() > streams; }));
        while (frames > 0) {
            const auto n = mic.deliver(std::min<std::size_t>(frames, 480));
            if (n == 0) break;
            frames -= n;
        }
    }
    // Lets the ended session's sleeping workers see the new generation and end.
    // A worker may only now be going to sleep, after an earlier advance: keep the clock moving.
    void settle() {
        ASSERT_TRUE(eventually([&] {
            clock.advance(50ms);
            return session_workers() == 0;
        }));
    }
    // Calls the stop and returns its answer (the value or the error) and the log lines it wrote.
    std::pair<std::string, std::string> stop(const json& args = json::object()) {
        ::testing::internal::CaptureStdout();
        auto a = test::call("stop_native_recording_and_transcribe", args);
        auto log = ::testing::internal::GetCapturedStdout();
        return {a.ok ? a.value.get<std::string>() : a.error, log};
    }
};

std::vector<float> zeros(std::size_t n) { return std::vector<float>(n, 0.0f); }

std::vector<float> speechlike(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.2f * static_cast<float>((i * 7919) % 97) / 97.0f - 0.1f;
    return v;
}

TEST_F(SessionTest, StopAnswers) {
    auto one_click = zeros(48000);
    one_click[30000] = 0.01f;
    struct Case {
        std::vector<float> samples;
        std::string answer;
        std::string log;
    };
    const Case cases[] = {
        {{}, "MIC_SILENT", "[rec] stopped: nothing recorded\n"},
        {speechlike(1440), "", "[rec] stopped: too short (0.03 s)\n"},
        {zeros(48000), "MIC_SILENT", "[rec] stopped: only silence (1.0 s)\n"},
        {one_click, "hello",
         "[rec] stop waited 0 ms for the microphone and 0 ms for the engine\n"
         "[rec] 1.0 s of audio → 5 chars (en) in 0 ms\n"},
    };
    for (const auto& c : cases) {
        record(c.samples);
        auto [answer, log] = stop();
        EXPECT_EQ(answer, c.answer) << c.samples.size();
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(shared().recording_active.load());
        EXPECT_FALSE(mic.stream_running());
        settle();
    }
}

TEST_F(SessionTest, AStereoSixteenBitDeviceIsMixedToMono) {
    platform::AudioFormat f{platform::SampleFormat::s16, "s16le", 2, 44100};
    mic.set_device(f);
    std::vector<float> stereo;
    for (int i = 0; i < 441; ++i) stereo.insert(stereo.end(), {0.5f, -0.25f});
    record(stereo);
    auto r = current_recording();
    ASSERT_EQ(r.samples.size(), 441u);
    EXPECT_EQ(r.sample_rate, 44100u);
    EXPECT_FLOAT_EQ(r.samples[0], 0.125f);
}

TEST_F(SessionTest, MicrophoneFailuresAreLoggedAndClearTheRecordingFlag) {
    struct Case {
        std::function<void()> script;
        std::string log;
    };
    const Case cases[] = {
        {[&] { mic.set_device(std::nullopt); }, "[rec] couldn't open the microphone: no microphone\n"},
        {[&] { mic.set_device(platform::AudioFormat{platform::SampleFormat::f32, "float32le", 0, 48000}); },
         "[rec] couldn't open the microphone: channel count must be at least 1\n"},
        {[&] { mic.set_device(platform::AudioFormat{platform::SampleFormat::f32, "float32le", 1, 0.5}); },
         "[rec] couldn't open the microphone: sample rate must be at least 1 Hz\n"},
        {[&] { mic.set_device(platform::AudioFormat{platform::SampleFormat::other, "u8", 1, 8000}); },
         "[rec] couldn't open the microphone: unsupported sample format u8\n"},
        {[&] { mic.fail_start("device busy"); }, "[rec] couldn't open the microphone: device busy\n"},
    };
    for (const auto& c : cases) {
        mic.set_device(platform::AudioFormat{platform::SampleFormat::f32, "float32le", 1, 48000});
        mic.fail_start("");
        c.script();
        ::testing::internal::CaptureStdout();
        test::call("start_native_recording", json::object());
        const bool cleared = eventually([] { return !shared().recording_active.load(); });
        auto log = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(cleared) << c.log;
        EXPECT_EQ(log, c.log);
        abort_recording();
        settle();
    }
    // A running stream's errors are logged and capture goes on.
    mic.fail_start("");
    mic.set_device(platform::AudioFormat{platform::SampleFormat::f32, "float32le", 1, 48000});
    record({});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(mic.raise_error("overrun"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[rec] microphone error: overrun\n");
    EXPECT_TRUE(shared().recording_active.load());
    EXPECT_TRUE(mic.stream_running());
}

TEST_F(SessionTest, LevelEventsRiseAtOnceAndDecayAndReachTheMainWindowOnlyWhenItAsks) {
    auto levels_to = [&](const std::string& label) {
        std::vector<double> v;
        for (const auto& e : shell.delivered_events())
            if (e.name == "audio-level" && e.target == label) v.push_back(json::parse(e.payload_json).get<double>());
        return v;
    };
    for (bool main_wants : {true, false}) {
        ASSERT_TRUE(test::call("main_wants_level", {{"on", main_wants}}).ok);
        const auto pill_before = levels_to("pill").size();
        const auto main_before = levels_to("main").size();
        auto loud_then_silent = std::vector<float>(4800, 1.0f);
        loud_then_silent.resize(4800 + 2 * 2400, 0.0f);
        record(loud_then_silent, 4800);
        for (std::size_t tick = 0; tick < 3; ++tick) {
            ASSERT_TRUE(eventually([&] { return clock.sleepers() == 2; }));  // the level meter and the language probe
            clock.advance(45ms);
            ASSERT_TRUE(eventually([&] { return levels_to("pill").size() == pill_before + tick + 1; }));
            mic.deliver(2400);  // the next 50 ms are silent
        }
        // Asleep again: the last tick has sent everything it sends.
        ASSERT_TRUE(eventually([&] { return clock.sleepers() == 2; }));
        auto pill = levels_to("pill");
        ASSERT_EQ(pill.size(), pill_before + 3);
        EXPECT_NEAR(pill[pill_before], 1.0, 1e-6);
        EXPECT_NEAR(pill[pill_before + 1], 0.6, 1e-6);
        EXPECT_NEAR(pill[pill_before + 2], 0.36, 1e-6);
        auto main = levels_to("main");
        ASSERT_EQ(main.size(), main_before + (main_wants ? 3 : 0)) << main_wants;
        if (main_wants) {
            EXPECT_EQ(std::vector<double>(main.begin() + static_cast<long>(main_before), main.end()),
                      std::vector<double>(pill.begin() + static_cast<long>(pill_before), pill.end()));
        }
        abort_recording();
        settle();
    }
}

TEST_F(SessionTest, LivePartials) {
    record(speechlike(48000), 4800);  // 0.1 s: too little to ask
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "");
    while (mic.deliver(480) > 0) {}
    {
        auto busy = EngineLock::wait();  // a stop decoding
        EXPECT_EQ(test::call("transcribe_live_partial", {{"prompt", "x"}}).value, "");
    }
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "hello");
}

TEST_F(SessionTest, TheRecogniserIsChosenForEnglishOnly) {
    struct Case {
        const char* model_language;
        std::optional<std::string> recogniser_text;
        std::string answer;
        std::string log_part;
    };
    const Case cases[] = {
        {"en", "Typed by the recogniser.", "Typed by the recogniser.", "chars (en, Apple on-device) ready "},
        {"en", "   ", "hello", "[rec] Apple's recogniser gave no text: Whisper instead\n"},
        {"de", "Should not be used", "hello", "chars (de) in "},
    };
    for (const auto& c : cases) {
        use_models(c.model_language);
        reset_session_for_tests();
        ScriptedRecogniser fake;
        fake.final_text = c.recogniser_text;
        set_recogniser(&fake);
        ::testing::internal::CaptureStdout();
        record(speechlike(48000));
        ASSERT_TRUE(eventually([&] { return fake.starts.load() == 1; }));
        ASSERT_TRUE(eventually([&] { return clock.sleepers() == 3; }));  // the feeder is active and asleep
        ::testing::internal::GetCapturedStdout();
        auto [answer, log] = stop();
        EXPECT_EQ(answer, c.answer) << c.model_language;
        EXPECT_NE(log.find(c.log_part), std::string::npos) << log;
        if (std::string(c.model_language) == "de") {
            EXPECT_EQ(fake.cancels.load(), 1);
        }
        EXPECT_EQ(fake.appended.load(), 48000);  // the stop hands over what the feeder had not
        settle();
        set_recogniser(nullptr);
    }
}

// The stop ends the session before it collects the recogniser's text; a feeder that wakes in
// between sees its session over and must leave the recognition to the stop.
TEST_F(SessionTest, AFeederThatWakesWhileTheStopEndsTheSessionLeavesTheRecognitionToTheStop) {
    use_models("en");
    ScriptedRecogniser fake;
    fake.final_text = "Typed by the recogniser.";
    set_recogniser(&fake);
    ::testing::internal::CaptureStdout();
    record(speechlike(48000));
    ASSERT_TRUE(eventually([&] { return fake.starts.load() == 1; }));
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 3; }));  // the feeder is active and asleep
    ::testing::internal::GetCapturedStdout();
    set_stop_hooks_for_tests({[&] {
        // Every worker wakes, sees the session over and ends; the feeder has had its last look.
        EXPECT_TRUE(eventually([&] {
            clock.advance(50ms);
            return session_workers() == 0;
        }));
    }});
    auto [answer, log] = stop();
    EXPECT_EQ(answer, "Typed by the recogniser.") << log;
    EXPECT_EQ(fake.cancels.load(), 0);
    settle();
    set_recogniser(nullptr);
}

TEST_F(SessionTest, AbortEndsEveryWorkerAndKeepsNothing) {
    ScriptedRecogniser fake;
    set_recogniser(&fake);
    ::testing::internal::CaptureStdout();
    record(speechlike(24000));
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 3; }));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(session_workers(), 4);  // microphone, level meter, language probe, recogniser feeder
    abort_recording();
    EXPECT_FALSE(shared().recording_active.load());
    EXPECT_EQ(recorded_seconds(), 0.0f);
    EXPECT_EQ(fake.cancels.load(), 1);
    EXPECT_TRUE(eventually([&] { return !mic.stream_running(); }));  // released on the microphone thread
    settle();  // wakes the sleepers, which see the new generation
}

// Work during the recording never holds up the stop: when the user lets go while the language
// probe's or a live partial's encoder pass runs, the pass ends at its next look at the abort flag
// and the stop decodes at once.
TEST_F(SessionTest, AStopDuringAnEncoderPassOfTheRecordingEndsThatPass) {
    for (const char* worker : {"language probe", "live partial"}) {
        Gate in_pass;
        std::atomic<int> looks{0};
        set_abort_check_hook_for_tests([&] {
            if (looks++ == 0) in_pass.wait();  // held inside the pass until the stop has begun
        });
        record(speechlike(48000 * 3));  // 3 s: the probe's first look asks
        ASSERT_TRUE(eventually([&] { return clock.sleepers() == 2; }));  // the level meter and the probe
        bridge::Answer partial;
        std::thread partial_caller;
        if (std::string(worker) == "live partial") {
            partial_caller = std::thread([&] { partial = test::call("transcribe_live_partial", json::object()); });
        } else {
            clock.advance(250ms);
        }
        ASSERT_TRUE(eventually([&] { return in_pass.waiters() == 1; })) << worker;
        std::pair<std::string, std::string> stopped;
        std::thread stopping([&] { stopped = stop(); });
        JoinedAtExit joined{stopping, [&] { in_pass.open(); }};
        // The stop sets the abort flag before it ends the capture.
        ASSERT_TRUE(eventually([] { return !shared().recording_active.load(); }));
        in_pass.open();
        stopping.join();
        if (partial_caller.joinable()) partial_caller.join();
        set_abort_check_hook_for_tests(nullptr);
        EXPECT_EQ(stopped.first, "hello") << worker;
        EXPECT_EQ(looks.load(), 1) << worker;  // the pass ended at the look that saw the stop
        if (std::string(worker) == "live partial") {
            EXPECT_TRUE(partial.ok) << partial.error;
            EXPECT_EQ(partial.value, "");  // an ended decode answers nothing
        }
        settle();
    }
}

TEST_F(SessionTest, AConfidentEarlyGuessOfTheLanguageIsKeptForTheSession) {
    // German wins detection on these models. While the guess is unknown the live partial takes
    // the recogniser's English text; once the probe has stored "de" the local engine answers.
    use_models("de");
    ScriptedRecogniser fake;
    set_recogniser(&fake);
    ::testing::internal::CaptureStdout();
    record(speechlike(48000 * 3));
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 3; }));
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "partial words");
    ASSERT_EQ(session_workers(), 4);
    // The probe first tries at 2.0 s of audio; 3 s are recorded, so its first tick asks.
    for (int tick = 0; tick < 4 && session_workers() == 4; ++tick) {
        clock.advance(250ms);
        eventually([&] { return session_workers() == 3 || clock.sleepers() == 3; });
    }
    const bool settled = eventually([] { return session_workers() == 3; });
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(settled) << "the probe did not settle on a language";
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "hello");
    auto [answer, log] = stop();
    EXPECT_EQ(answer, "hello");
    EXPECT_EQ(fake.cancels.load(), 1);  // not English: the recogniser is dropped
    EXPECT_NE(log.find("chars (de) in "), std::string::npos) << log;
}

TEST_F(SessionTest, ThroughTheBridgeTheLocaleIsLookedUpOnceAndTheOnDeviceTextAnswers) {
    platform::SimSpeech speech;
    platform::SimSpeech::Script script;
    script.final_text = "Typed on the device.";
    speech.script(script);
    test::use_speech(&speech);
    set_recogniser(&bridge_recogniser());
    ::testing::internal::CaptureStdout();
    start_english_locale_lookup();
    record(speechlike(48000));  // waits for the look-up, then starts the feeder
    ASSERT_TRUE(eventually([&] { return speech.seen().tasks_started == 1; }));
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 3; }));
    auto early = ::testing::internal::GetCapturedStdout();
    auto [answer, log] = stop();
    EXPECT_EQ(answer, "Typed on the device.");
    EXPECT_NE(log.find("[rec] 1.0 s of audio → 20 chars (en, Apple on-device) ready "), std::string::npos) << log;
    EXPECT_EQ(early.find("[speech] Apple on-device English: en-GB\n"), early.rfind("[speech] Apple on-device English:"));
    EXPECT_NE(early.find("[speech] Apple on-device English: en-GB\n"), std::string::npos) << early;
    EXPECT_EQ(speech.seen().samples, 48000u);
    settle();
    set_recogniser(nullptr);
    kelvo_speech_cancel();
    test::use_speech(nullptr);
}

TEST_F(SessionTest, TheMicrophoneProbeOpensOnlyWhenIdleAndKeepsNothing) {
    record(speechlike(4800));
    const int started = mic.streams_started();
    probe_microphone();  // a session records: nothing happens
    EXPECT_EQ(mic.streams_started(), started);
    EXPECT_GT(recorded_seconds(), 0.0f);
    abort_recording();
    settle();

    std::thread probe([] { probe_microphone(); });
    JoinedAtExit joined{probe, [&] { clock.release_all(); }};
    ASSERT_TRUE(eventually([&] { return mic.stream_running(); }));
    mic.deliver(4800);
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 1; }));  // its 200 ms
    clock.advance(200ms);
    probe.join();
    EXPECT_EQ(mic.streams_started(), started + 1);
    EXPECT_FALSE(mic.stream_running());
    EXPECT_EQ(recorded_seconds(), 0.0f);

    mic.set_device(std::nullopt);
    ::testing::internal::CaptureStdout();
    probe_microphone();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[rec] couldn't open the microphone: no microphone\n");
}

// The permission request's probe holds its own stream for 200 ms; a dictation started meanwhile
// keeps every sample from its first one.
TEST_F(SessionTest, TheMicrophoneProbeNeverTouchesASessionsAudio) {
    mic.set_source(speechlike(48000));
    std::thread probe([] { probe_microphone(); });
    JoinedAtExit joined{probe, [&] { clock.release_all(); }};
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 1; }));  // the probe's stream is open
    ASSERT_TRUE(test::call("start_native_recording", json::object()).ok);
    ASSERT_TRUE(eventually([&] { return mic.streams_running() == 2; }));
    EXPECT_EQ(mic.deliver(4800), 4800u);  // to both streams
    clock.advance(200ms);
    probe.join();
    EXPECT_EQ(mic.streams_running(), 1);
    auto r = current_recording();
    EXPECT_EQ(r.samples.size(), 4800u);
    EXPECT_EQ(r.sample_rate, 48000u);
    EXPECT_TRUE(shared().recording_active.load());
}

// An open that hangs (a sound server slow to answer) and finishes after its session has ended
// must not clear the next session's audio, change its rate, or deliver into it.
TEST_F(SessionTest, AMicrophoneOpenThatFinishesLateLeavesTheNextSessionAlone) {
    std::atomic<int> opens{0};
    mic.on_open([&] {
        if (opens++ == 0) open_gate.wait();
    });
    ASSERT_TRUE(test::call("start_native_recording", json::object()).ok);
    ASSERT_TRUE(eventually([&] { return open_gate.waiters() == 1; }));
    abort_recording();
    record(speechlike(48000), 4800);  // the next session opens at once and records 0.1 s
    // The late open reads another rate; its stream delivers once more while it is released.
    mic.set_device(platform::AudioFormat{platform::SampleFormat::f32, "float32le", 1, 16000});
    std::atomic<bool> delivered_late{false};
    mic.on_release([&] {
        if (!delivered_late.exchange(true)) mic.deliver(480);
    });
    open_gate.open();
    ASSERT_TRUE(eventually([&] { return mic.streams_started() == 2 && delivered_late && mic.streams_running() == 1; }));
    mic.on_release(nullptr);
    auto r = current_recording();
    EXPECT_EQ(r.samples.size(), 4800u + 480u);  // the running session got its 480, the late stream nothing
    EXPECT_EQ(r.sample_rate, 48000u);
    EXPECT_TRUE(shared().recording_active.load());
}

// The stop waits for its stream's release so the last buffers land; a start in that wait must
// neither clear the audio the stop is about to take nor hand it to the new session.
TEST_F(SessionTest, AStartDuringTheStopsWaitKeepsTheStoppedAudio) {
    auto one_click = zeros(48000);
    one_click[30000] = 0.01f;
    record(one_click);
    mic.on_release([&] { release_gate.wait(); });
    bridge::Answer stopped;
    std::thread stopping([&] { stopped = test::call("stop_native_recording_and_transcribe", json::object()); });
    JoinedAtExit joined{stopping, [&] { release_gate.open(); }};
    ASSERT_TRUE(eventually([&] { return release_gate.waiters() == 1; }));
    mic.on_release(nullptr);
    ASSERT_TRUE(test::call("start_native_recording", json::object()).ok);
    EXPECT_EQ(recorded_seconds(), 0.0f);  // the new session starts clean
    release_gate.open();
    ::testing::internal::CaptureStdout();
    stopping.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stopped.ok) << stopped.error;
    EXPECT_EQ(stopped.value, "hello");
    // The new session records its own audio from the start of the source.
    ASSERT_TRUE(eventually([&] { return mic.streams_running() == 1; }));
    mic.deliver(4800);
    EXPECT_EQ(current_recording().samples.size(), 4800u);
}

// The start may run on the window thread: it never waits for the old stream's release, which
// happens on the old microphone thread once the new session has begun.
TEST_F(SessionTest, AStartNeverWaitsForTheOldStream) {
    record(speechlike(4800));
    const auto first = shared().session_generation.load();
    std::atomic<std::uint64_t> generation_at_release{0};
    mic.on_release([&] {
        generation_at_release = shared().session_generation.load();
        release_gate.wait();  // held until the start has returned
    });
    ASSERT_TRUE(test::call("start_native_recording", json::object()).ok);
    EXPECT_EQ(shared().session_generation.load(), first + 1);
    ASSERT_TRUE(eventually([&] { return release_gate.waiters() == 1; }));
    EXPECT_EQ(generation_at_release.load(), first + 1);
    mic.on_release(nullptr);
    release_gate.open();
    ASSERT_TRUE(eventually([&] { return mic.streams_running() == 1; }));
}

// A feeder of an ended session that is late to start its recognition must not start one at
// all: the new session's recognition stays the open one.
TEST_F(SessionTest, ALateFeederOfAnEndedSessionLeavesTheNewRecognitionAlone) {
    ScriptedRecogniser fake;
    fake.final_text = "From the second session.";
    fake.hold_first_feeder = &feeder_gate;
    set_recogniser(&fake);
    ::testing::internal::CaptureStdout();
    record(speechlike(48000));
    ASSERT_TRUE(eventually([&] { return feeder_gate.waiters() == 1; }));
    record(speechlike(48000));  // a second session; its feeder starts a recognition at once
    ASSERT_TRUE(eventually([&] { return fake.starts.load() == 1; }));
    feeder_gate.open();
    // Wait until only the second session's four workers remain.
    ASSERT_TRUE(eventually([&] {
        clock.advance(10ms);
        return session_workers() == 4;
    }));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake.starts.load(), 1);
    EXPECT_EQ(fake.replaced.load(), 0);
    EXPECT_EQ(fake.open_recognition(), 1);
    auto [answer, log] = stop();
    EXPECT_EQ(answer, "From the second session.");
    settle();
    set_recogniser(nullptr);
}

// A session that ends while its feeder is starting the recognition: the feeder closes the
// recognition it opened, so none is left open for nobody.
TEST_F(SessionTest, AFeederWhoseSessionEndsWhileItStartsClosesItsRecognition) {
    ScriptedRecogniser fake;
    set_recogniser(&fake);
    std::atomic<bool> starting{false};
    fake.during_first_start = [&] {
        const auto g = shared().session_generation.load();
        starting = true;
        eventually([&] { return shared().session_generation.load() != g; });
    };
    ::testing::internal::CaptureStdout();
    record(speechlike(48000));
    ASSERT_TRUE(eventually([&] { return starting.load(); }));
    abort_recording();
    settle();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake.cancels.load(), 1);
    EXPECT_EQ(fake.open_recognition(), 0);
    set_recogniser(nullptr);
}

// While a stop waits for its recognition's final text, the next session's feeder does not start
// a recognition of its own (which would cancel the one the stop waits for); it starts after.
TEST_F(SessionTest, ANewRecognitionWaitsUntilTheStopHasItsFinalText) {
    ScriptedRecogniser fake;
    fake.final_text = "From the first session.";
    fake.hold_first_finish = &feeder_gate;
    set_recogniser(&fake);
    ::testing::internal::CaptureStdout();
    record(speechlike(48000));
    ASSERT_TRUE(eventually([&] { return fake.starts.load() == 1 && clock.sleepers() == 3; }));
    bridge::Answer stopped;
    std::thread stopping([&] { stopped = test::call("stop_native_recording_and_transcribe", json::object()); });
    JoinedAtExit joined{stopping, [&] { feeder_gate.open(); }};
    ASSERT_TRUE(eventually([&] { return feeder_gate.waiters() == 1; }));
    record(speechlike(48000));
    // Asleep: the first session's level meter, language probe and feeder, and the second's.
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 6; }));
    EXPECT_EQ(fake.starts.load(), 1);
    feeder_gate.open();
    stopping.join();
    ASSERT_TRUE(eventually([&] {
        clock.advance(50ms);
        return fake.starts.load() == 2;
    }));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopped.value, "From the first session.");
    EXPECT_EQ(fake.replaced.load(), 0);
    EXPECT_EQ(fake.open_recognition(), 2);
    abort_recording();
    settle();
    set_recogniser(nullptr);
}

TEST_F(SessionTest, HintsReachTheRecogniser) {
    platform::SimSpeech speech;
    speech.script(platform::SimSpeech::Script{});
    test::use_speech(&speech);
    set_recogniser(&bridge_recogniser());
    ASSERT_TRUE(test::call("set_speech_hints", {{"words", {"Kelvo", " New\nYork ", "  "}}}).ok);
    ::testing::internal::CaptureStdout();
    record(speechlike(4800));
    ASSERT_TRUE(eventually([&] { return speech.seen().tasks_started == 1; }));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(speech.seen().contextual_strings, (std::vector<std::string>{"Kelvo", "New York"}));
    abort_recording();
    settle();
    set_recogniser(nullptr);
    kelvo_speech_cancel();
    test::use_speech(nullptr);
}

// A session whose threads cannot start says so, answers the error and leaves everything idle:
// no flag set, no stream open, no worker left.
TEST_F(SessionTest, ThreadsThatCannotStartAreLoggedAndLeaveTheFlagsIdle) {
    for (const char* failing : {"microphone", "level meter", "language probe", "recogniser feeder"}) {
        ScriptedRecogniser fake;
        set_recogniser(&fake);
        const std::string name = failing;
        set_worker_start_failure_for_tests([name](const std::string& worker) -> std::optional<std::string> {
            if (worker == name) return "Resource temporarily unavailable";
            return std::nullopt;
        });
        ::testing::internal::CaptureStdout();
        auto answer = test::call("start_native_recording", json::object());
        const auto log = ::testing::internal::GetCapturedStdout();
        set_worker_start_failure_for_tests(nullptr);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.error, "internal: couldn't start the recording: Resource temporarily unavailable");
        EXPECT_NE(log.find("[rec] couldn't start: Resource temporarily unavailable\n"), std::string::npos) << log;
        EXPECT_FALSE(shared().recording_active.load()) << name;
        settle();  // the threads that did start have ended
        EXPECT_FALSE(mic.stream_running()) << name;
        EXPECT_EQ(fake.open_recognition(), 0) << name;
        set_recogniser(nullptr);
    }
}

// The probe guesses at 2.0, 3.5, 5.0 ... 20.0 s of audio, keeps the first guess of at least 0.75,
// and the session then decodes in that language without detecting it again.
TEST_F(SessionTest, TheLanguageProbeGuessesOnScheduleAndKeepsTheFirstConfidentGuess) {
    struct Case {
        std::vector<float> probabilities;  // of the successive guesses
        std::vector<float> asked_at_s;     // recorded seconds at each guess
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {{0.5f, 0.74f, 0.75f}, {2.0f, 3.5f, 5.0f}, "de"},
        {{0.9f}, {2.0f}, "de"},
        {std::vector<float>(20, 0.1f),
         {2.0f, 3.5f, 5.0f, 6.5f, 8.0f, 9.5f, 11.0f, 12.5f, 14.0f, 15.5f, 17.0f, 18.5f, 20.0f},
         std::nullopt},
    };
    for (const auto& c : cases) {
        std::mutex mutex;
        std::vector<float> asked;
        std::atomic<int> ticks{0};
        LanguageProbeHooks hooks;
        hooks.detect = [&](std::span<const float>) {
            std::lock_guard lock(mutex);
            asked.push_back(recorded_seconds());
            const float p = c.probabilities[std::min(asked.size(), c.probabilities.size()) - 1];
            return Outcome<DetectedLanguage>::success({"de", p});
        };
        hooks.on_tick = [&](float) { ++ticks; };
        set_language_probe_hooks_for_tests(hooks);
        std::vector<std::string> decoded_in;
        set_decode_observer_for_tests([&](const whisper_full_params& p) { decoded_in.emplace_back(p.language); });
        record(speechlike(48000 * 21), 0);
        // A quarter second of audio arrives before each of the probe's ticks.
        for (int tick = 0; session_workers() == 3; ++tick) {
            ASSERT_LT(tick, 21 * 4) << "the probe did not end";
            const int seen = ticks.load();
            mic.deliver(12000);
            ASSERT_TRUE(eventually([&] { return clock.sleepers() == 2; }));  // the level meter and the probe
            clock.advance(250ms);
            // It has looked, and is asleep again (or has ended).
            ASSERT_TRUE(eventually([&] { return ticks.load() > seen; }));
            ASSERT_TRUE(eventually([&] { return clock.sleepers() == 2 || session_workers() < 3; }));
        }
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(asked, c.asked_at_s);
        }
        EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "hello");
        set_decode_observer_for_tests(nullptr);
        set_language_probe_hooks_for_tests({});
        // Kept: the session decodes in it. Not kept: the engine detects ("en" on these models).
        EXPECT_EQ(decoded_in, std::vector<std::string>{c.kept.value_or("en")});
        abort_recording();
        settle();
    }
}

// The page's prompt reaches the decoder as its initial prompt; without one the defaults do.
TEST_F(SessionTest, ThePromptReachesTheDecode) {
    std::vector<std::optional<std::string>> prompts;
    set_decode_observer_for_tests([&](const whisper_full_params& p) {
        prompts.push_back(p.initial_prompt ? std::optional<std::string>(p.initial_prompt) : std::nullopt);
    });
    auto one_click = zeros(48000);
    one_click[30000] = 0.01f;
    record(one_click);
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "hello");
    EXPECT_EQ(test::call("transcribe_live_partial", {{"prompt", "Kelvo, live"}}).value, "hello");
    stop({{"prompt", "Kelvo, Tessaro, add to folder"}});
    settle();
    record(one_click);
    stop(json::object());
    settle();
    record(one_click);
    stop({{"prompt", " "}});  // blank: no initial prompt at all
    set_decode_observer_for_tests(nullptr);
    EXPECT_EQ(prompts, (std::vector<std::optional<std::string>>{
                           "Saved Messages, add to folder", "Kelvo, live", "Kelvo, Tessaro, add to folder",
                           "Saved Messages, add to folder, create folder", std::nullopt}));
}

TEST(SpeechHints, Cleaning) {
    struct Case {
        std::vector<std::string> words;
        std::string stored;
    };
    std::vector<std::string> many(5000, "word");
    std::string many_joined = "word";
    for (int i = 1; i < 5000; ++i) many_joined += "\nword";
    const Case cases[] = {
        {{"Kelvo", " Tessaro ", "New\nYork"}, "Kelvo\nTessaro\nNew York"},
        {{"\n", "   ", "", "\n\n \t"}, ""},
        {{"\nlead", "trail\n"}, "lead\ntrail"},
        {many, many_joined},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_speech_hints(c.words), c.stored);
}

TEST_F(SessionTest, CallsInAnyOrderFromManyThreadsNeverDeadlock) {
    std::atomic<bool> done{false};
    mic.set_source(speechlike(48000 * 30));
    std::thread feeder([&] {
        while (!done) {
            mic.deliver(240);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([t] {
            const char* order[] = {"start_native_recording", "transcribe_live_partial",
                                   "stop_native_recording_and_transcribe", "set_speech_hints"};
            for (int i = 0; i < 8; ++i) {
                const std::string name = order[(i + t) % 4];
                json args = name == "set_speech_hints" ? json{{"words", {"a\nb", " "}}} : json{{"prompt", std::string("p\0q", 3)}};
                if (name == "stop_native_recording_and_transcribe" && i % 3 == 0) abort_recording();
                else test::call(name, args);
            }
        });
    ::testing::internal::CaptureStdout();
    for (auto& c : callers) c.join();
    ::testing::internal::GetCapturedStdout();
    done = true;
    feeder.join();
    EXPECT_EQ(speech_hints(), "a b");
}

}  // namespace
}  // namespace kelvo::dictation
