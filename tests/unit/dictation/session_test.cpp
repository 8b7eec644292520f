// The dictation session through its commands, on the sim microphone and the tiny models.
#include <atomic>
#include <cstdint>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/handlers.h"
#include "app/shared_state.h"
#include "app/threads.h"
#include "dictation/capture.h"
#include "dictation/commands.h"
#include "dictation/recogniser.h"
#include "dictation/recording_buffer.h"
#include "dictation/session.h"
#include "speech_bridge/sim_speech.h"
#include "speech_bridge/speech_bridge.h"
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

// A recogniser whose answers the test sets.
struct ScriptedRecogniser final : Recogniser {
    std::atomic<int> starts{0}, cancels{0}, appended{0};
    std::optional<std::string> final_text;
    int auth_status() override { return 3; }
    std::optional<std::string> english_locale() override { return "en-GB"; }
    bool start(const std::string&, const std::string&) override {
        ++starts;
        return true;
    }
    void append(std::span<const float> s, double) override { appended += static_cast<int>(s.size()); }
    std::string partial() override { return "partial words"; }
    void end_audio() override {}
    std::optional<std::string> finish(int) override { return final_text; }
    void cancel() override { ++cancels; }
};

struct SessionTest : test::SimApp {
    platform::SimAudioInput mic;

    void SetUp() override {
        SimApp::SetUp();
        bridge::clear_handlers_for_tests();
        install_dictation_commands();
        set_audio_input(&mic);
        use_models("en");
        reset_session_for_tests();
        set_recogniser(nullptr);
    }
    void TearDown() override {
        abort_recording();
        clock.release_all();
        EXPECT_TRUE(eventually([] { return session_workers() == 0; })) << "a session worker did not end";
        set_recogniser(nullptr);
        set_audio_input(nullptr);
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
        ASSERT_TRUE(test::call("start_native_recording", json::object()).ok);
        ASSERT_TRUE(eventually([&] { return mic.stream_running(); }));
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
        {one_click, "hello", "[rec] 1.0 s of audio → 5 chars (en) in 0 ms\n"},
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
    auto r = recording().read();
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

TEST_F(SessionTest, LevelEventsRiseAtOnceAndDecay) {
    test::call("main_wants_level", {{"on", true}});
    auto loud_then_silent = std::vector<float>(4800, 1.0f);
    loud_then_silent.resize(4800 + 2 * 2400, 0.0f);
    record(loud_then_silent, 4800);
    auto levels_to = [&](const std::string& label) {
        std::vector<double> v;
        for (const auto& e : shell.delivered_events())
            if (e.name == "audio-level" && e.target == label) v.push_back(json::parse(e.payload_json).get<double>());
        return v;
    };
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(eventually([&] { return clock.sleepers() == 2; }));  // the level meter and the language probe
        clock.advance(45ms);
        ASSERT_TRUE(eventually([&] { return levels_to("pill").size() == static_cast<size_t>(tick + 1); }));
        mic.deliver(2400);  // the next 50 ms are silent
    }
    auto pill = levels_to("pill");
    ASSERT_EQ(pill.size(), 3u);
    EXPECT_NEAR(pill[0], 1.0, 1e-6);
    EXPECT_NEAR(pill[1], 0.6, 1e-6);
    EXPECT_NEAR(pill[2], 0.36, 1e-6);
    // The meter sends to the Voice Bar first and to the main window just after.
    EXPECT_TRUE(eventually([&] { return levels_to("main").size() == 3u; })) << levels_to("main").size();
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
    EXPECT_FALSE(mic.stream_running());
    settle();  // wakes the sleepers, which see the new generation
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
    SimSpeech speech;
    SimSpeech::Script script;
    script.final_text = "Typed on the device.";
    speech.script(script);
    set_speech_facility(&speech);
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
    set_speech_facility(nullptr);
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
