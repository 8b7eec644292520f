// The /sim control's "transcriber" op: written answers given by the stop and the live partial
// after their own path has run, the engine again once cleared, and bad requests changing nothing.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/handlers.h"
#include "app/command_modules.h"
#include "app/shared_state.h"
#include "app/sim_control.h"
#include "dictation/session.h"
#include "dictation/whisper_engine.h"
#include "dictation/workers.h"
#include "platform/sim/sim_audio_input.h"
#include "platform/sim/sim_transcripts.h"
#include "test_models.h"
#include "tests/unit/test_support.h"

namespace kelvo::dictation {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;

// Polls the condition every millisecond and gives up with false after 60 seconds.
template <class F>
bool transcripts_eventually(F condition) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Puts the simulated microphone and scripted transcripts into the app handle, so recording
// commands read this mic and ask these transcripts; sim.parts points the /sim op at the same
// transcripts object.
struct SimTranscriber : test::SimApp {
    platform::SimAudioInput mic;
    platform::SimTranscripts transcripts;
    sim_control::Facilities sim;
    std::string models = test::test_models("en").string();

    void SetUp() override {
        SimApp::SetUp();
        // Handlers are cleared before every command is installed again, so no handler is left over
        // from an earlier test.
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
        auto h = app::handle();
        h.audio_input = &mic;
        h.transcripts = &transcripts;
        app::set_handle(h);
        sim.parts.transcripts = &transcripts;
        // Points the engine at the tiny test models, so unscripted answers come from them.
        set_model_places_for_tests(ModelPlaces{models.c_str(), "", ""});
        reset_session_for_tests();
    }
    void TearDown() override {
        abort_recording();
        // Each poll moves the shared clock by 50 ms, so session workers sleeping on it can run to
        // their end before the engine is unloaded.
        EXPECT_TRUE(transcripts_eventually([&] {
            clock.advance(50ms);
            return session_workers() == 0;
        }));
        set_model_places_for_tests(std::nullopt);
        unload_engine_for_tests();
        bridge::clear_handlers_for_tests();
        SimApp::TearDown();
    }

    // Adds "op": "transcriber" and sends the request through the same handler the /sim control
    // uses.
    bridge::Answer op(ordered_json request) {
        request["op"] = "transcriber";
        return sim_control::handle(sim, request);
    }
    // A recording of `seconds` of sound at 48 kHz, then the stop's answer (value or error) and its log.
    std::pair<std::string, std::string> record_and_stop(double seconds) {
        // Silence with a single 0.1 sample in the middle; for example, 1.0 s gives 48000 samples
        // with index 24000 set, and 0 s gives no samples at all.
        std::vector<float> samples(static_cast<std::size_t>(seconds * 48000), 0.0f);
        if (!samples.empty()) samples[samples.size() / 2] = 0.1f;
        mic.set_source(samples);
        // The count taken before starting lets the wait below see this recording's stream rather
        // than an earlier one.
        const int streams = mic.streams_started();
        EXPECT_TRUE(test::call("start_native_recording", json::object()).ok);
        EXPECT_TRUE(transcripts_eventually([&] { return mic.streams_started() > streams; }));
        // Feeds the recording 10 ms (480 frames at 48 kHz) at a time until the source is used up.
        while (mic.deliver(480) > 0) {}
        ::testing::internal::CaptureStdout();
        auto a = test::call("stop_native_recording_and_transcribe", json::object());
        auto log = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(shared().recording_active.load());
        EXPECT_FALSE(mic.stream_running());
        // Returns the value or the error in a single string, so tests compare both the same way.
        return {a.ok ? a.value.get<std::string>() : a.error, log};
    }
};

TEST_F(SimTranscriber, StopsAnswerTheQueueThenTheStandingTextThenTheEngineOnceCleared) {
    ASSERT_TRUE(op({{"queue", {"first words", "second"}}, {"text", "every time"}}).ok);
    struct Step {
        double seconds;
        std::string answer;
        std::string log;
    };
    // The empty recording does not use up the queue: "first words" still answers the next stop.
    // Each log gives the seconds and the answer's length, such as 11 characters for "first words".
    const Step steps[] = {
        {0.0, "MIC_SILENT", "[rec] stopped: nothing recorded\n"},  // the stop's own checks come first
        {1.0, "first words", "[rec] 1.0 s of audio → 11 chars (scripted)\n"},
        {0.5, "second", "[rec] 0.5 s of audio → 6 chars (scripted)\n"},
        {1.0, "every time", "[rec] 1.0 s of audio → 10 chars (scripted)\n"},
    };
    for (const auto& s : steps) {
        auto [answer, log] = record_and_stop(s.seconds);
        EXPECT_EQ(answer, s.answer);
        EXPECT_EQ(log, s.log);
    }
    // A scripted error replaces the stop's answer with its text.
    auto error = op({{"error", "the speech model isn't installed (models/ggml-base.bin)"}});
    ASSERT_TRUE(error.ok);
    EXPECT_EQ(record_and_stop(1.0).first, "the speech model isn't installed (models/ggml-base.bin)");

    auto cleared = op({{"clear", true}});
    ASSERT_TRUE(cleared.ok);
    EXPECT_EQ(cleared.value["script"]["text"], nullptr);
    // Four finals were answered: the two queued, the standing text and the error; the silent stop
    // is not counted.
    EXPECT_EQ(cleared.value["answered"]["finals"], 4);
    EXPECT_EQ(record_and_stop(1.0).first, "hello");  // the tiny test model's word
}

TEST_F(SimTranscriber, LivePartialsAnswerTheWrittenPartialOnceEnoughIsRecorded) {
    ASSERT_TRUE(op({{"partial", "so far"}}).ok);
    // One second of steady sound at 48 kHz.
    std::vector<float> samples(48000, 0.05f);
    mic.set_source(samples);
    ASSERT_TRUE(test::call("start_native_recording", json::object()).ok);
    ASSERT_TRUE(transcripts_eventually([&] { return mic.stream_running(); }));
    mic.deliver(4800);  // 0.1 s: too little to ask
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "");
    while (mic.deliver(480) > 0) {}
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "so far");
    // A null partial removes the scripted one, so the next partial comes from the engine.
    ASSERT_TRUE(op({{"partial", nullptr}}).ok);
    EXPECT_EQ(test::call("transcribe_live_partial", json::object()).value, "hello");
    // Only the scripted partial is counted; the empty early answer and the engine's answer are
    // not.
    EXPECT_EQ(transcripts.answered().partials, 1);
}

TEST_F(SimTranscriber, BadRequestsAreRefusedAndChangeNothing) {
    // A known script set first lets the checks below prove the refusals left it as it was.
    ASSERT_TRUE(op({{"text", "kept"}, {"queue", {"a"}}}).ok);
    const char* bad[] = {
        R"({"text": 3})",
        R"({"queue": "a"})",
        R"({"queue": ["a", 1], "text": "changed"})",
        R"({"partial": ["x"]})",
        R"({"clear": "yes"})",
        R"({"error": false, "text": "changed"})",
    };
    for (const char* b : bad) {
        auto a = op(ordered_json::parse(b));
        EXPECT_FALSE(a.ok) << b;
        EXPECT_TRUE(a.error.starts_with("bad_request: transcriber: ")) << a.error;
    }
    const auto s = transcripts.scripted();
    EXPECT_EQ(s.text, "kept");
    EXPECT_EQ(s.queue, std::deque<std::string>{"a"});
    // An empty Facilities has no transcripts object, so even a valid request is refused.
    EXPECT_FALSE(sim_control::handle({}, {{"op", "transcriber"}, {"text", "x"}}).ok);  // a run without one
}

}  // namespace
}  // namespace kelvo::dictation
