// The /sim control's "microphone" op: a bad request changes nothing; a file or samples become
// what the next stream plays, in the device format asked for.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/sim_control.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_microphone_control.h"

namespace kelvo::dictation {
namespace {

using nlohmann::json;
using platform::script_sim_microphone;

// Asks the device for its default input format and drops the error text, so callers only learn
// whether a format came back; it is empty once the device is scripted off, as checked further
// down.
std::optional<platform::AudioFormat> format_of(platform::SimAudioInput& mic) {
    std::string error;
    return mic.default_input_format(error);
}

// Opens one stream in the device's own default format, drains the whole source through it and
// returns everything received as floats. It also copies that format into `format` when one is
// given. It returns what it has so far (nothing) when there is no format, no stream, or start()
// gives a truthy result, which the code treats as failure.
std::vector<float> play_all(platform::SimAudioInput& mic, platform::AudioFormat* format = nullptr) {
    std::vector<float> got;
    auto f = format_of(mic);
    if (!f) return got;
    if (format) *format = *f;
    std::string error;
    auto stream = mic.build_stream(
        *f,
        [&](const platform::AudioBuffer& b) {
            // s16 buffers are scaled by 1/32768, so 16384 becomes 0.5 and -32768 becomes -1.0; any
            // other format is read as raw floats.
            if (b.format == platform::SampleFormat::s16)
                for (std::size_t i = 0; i < b.count; ++i)
                    got.push_back(static_cast<const std::int16_t*>(b.data)[i] / 32768.0f);
            else
                got.insert(got.end(), static_cast<const float*>(b.data), static_cast<const float*>(b.data) + b.count);
        },
        [](const std::string&) {}, error);
    if (!stream || stream->start()) return got;
    // deliver() hands out up to 1000 frames per call and returns how many it sent; the loop ends
    // at 0, once the source is used up.
    while (mic.deliver(1000) > 0) {}
    return got;
}

// A known good script (two samples at 8000 Hz) is set first, so that playing it after the refusals
// proves none of them changed anything.
TEST(SimMicrophoneOp, BadRequestsAreRefusedAndChangeNothing) {
    platform::SimAudioInput mic;
    ASSERT_TRUE(script_sim_microphone(&mic, {{"samples", {0.5, 0.25}}, {"rate", 8000}}).ok);
    // Several entries pair a valid key with an invalid one (a file plus samples, a good rate with
    // fail_start false), showing that a request is refused whole rather than applied in part.
    const char* bad[] = {
        R"({"file": "/nonexistent/voice.wav", "rate": 16000})",
        R"({"file": 7})",
        R"({"file": "a.wav", "samples": [0.1]})",
        R"({"samples": [0.1, "x"], "rate": 16000})",
        R"({"samples": 0.1})",
        R"({"rate": -1})",
        R"({"rate": "fast"})",
        R"({"channels": 1.5})",
        R"({"channels": 65})",
        R"({"format": 32})",
        R"({"device": "yes"})",
        R"({"deliver": -4})",
        R"({"fail_start": false, "rate": 16000})",
    };
    for (const char* text : bad) {
        // The WAV reader is passed so that file requests get as far as reading the file.
        auto a = script_sim_microphone(&mic, json::parse(text), sim_control::wav_reader());
        EXPECT_FALSE(a.ok) << text;
        // rfind at position 0 is a prefix check: the error must begin with "bad_request: ".
        EXPECT_EQ(a.error.rfind("bad_request: ", 0), 0u) << a.error;
    }
    platform::AudioFormat f;
    EXPECT_EQ(play_all(mic, &f), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(f.sample_rate, 8000);
    // With no device to script, even an empty request is refused.
    EXPECT_FALSE(script_sim_microphone(nullptr, json::object()).ok);
}

TEST(SimMicrophoneOp, PlaysAFileInItsOwnFormatOrSamplesInTheOneAskedFor) {
    const auto path = std::filesystem::temp_directory_path() / "kelvo-sim-mic-test.wav";
    {
        // 16-bit stereo at 22050 Hz: two frames.
        const unsigned char bytes[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                       16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0, 4, 0, 16, 0,
                                       'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0x40, 0, 0xC0, 0, 0x20, 0, 0};
        // The temporary ofstream is closed at the end of this statement, so the file is complete
        // before the op reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    platform::SimAudioInput mic;
    // A file request sets the device to the file's own channels and rate, which the answer reports
    // under "device".
    auto a = script_sim_microphone(&mic, {{"file", path.string()}}, sim_control::wav_reader());
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value["device"]["channels"], 2);
    EXPECT_EQ(a.value["device"]["rate"], 22050.0);
    // Four values are two stereo frames, interleaved left then right.
    EXPECT_EQ(play_all(mic), (std::vector<float>{0.5f, -0.5f, 0.25f, 0.0f}));
    std::filesystem::remove(path);

    // Asking for s16 makes the stream carry 16-bit buffers; the expected floats only come back if
    // they hold 16384 and -32768, which play_all scales back to 0.5 and -1.0.
    ASSERT_TRUE(script_sim_microphone(&mic, {{"samples", {0.5, -1.0}}, {"format", "s16"}, {"channels", 1}}).ok);
    platform::AudioFormat f;
    EXPECT_EQ(play_all(mic, &f), (std::vector<float>{0.5f, -1.0f}));
    EXPECT_EQ(f.sample_format, platform::SampleFormat::s16);

    // Devices that fail as real ones do.
    ASSERT_TRUE(script_sim_microphone(&mic, {{"format", "u8"}}).ok);
    // A u8 request is accepted, but the device reports it as SampleFormat::other.
    EXPECT_EQ(format_of(mic)->sample_format, platform::SampleFormat::other);
    ASSERT_TRUE(script_sim_microphone(&mic, {{"device", false}}).ok);
    EXPECT_FALSE(format_of(mic));
    ASSERT_TRUE(script_sim_microphone(&mic, {{"format", "f32"}, {"rate", 0}}).ok);
    // A rate of 0 is accepted and reported unchanged, whereas -1 was refused in the test above.
    EXPECT_EQ(format_of(mic)->sample_rate, 0);
}

// What one stream received, as floats.
struct Received {
    // Guards `values`, because the callback may run on a pacer thread while the test thread polls
    // size().
    std::mutex mutex;
    std::vector<float> values;
    platform::AudioDataCallback callback() {
        return [this](const platform::AudioBuffer& b) {
            std::lock_guard lock(mutex);
            // The buffer is read as floats with no format check; started_stream always asks for
            // f32.
            const auto* f = static_cast<const float*>(b.data);
            values.insert(values.end(), f, f + b.count);
        };
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return values.size();
    }
};

// Opens a mono 48 kHz f32 stream that feeds `into`; returns null if building fails or start()
// gives a truthy result.
std::unique_ptr<platform::AudioInputStream> started_stream(platform::SimAudioInput& mic, Received& into) {
    std::string error;
    auto stream = mic.build_stream(platform::AudioFormat{platform::SampleFormat::f32, "float32le", 1, 48000},
                                   into.callback(), [](const std::string&) {}, error);
    if (!stream || stream->start()) return nullptr;
    return stream;
}

TEST(SimMicrophone, EachStreamDeliversItsOwnAudioUntilReleased) {
    platform::SimAudioInput mic;
    mic.set_source({0.1f, 0.2f, 0.3f, 0.4f});
    Received first, second;
    auto a = started_stream(mic, first);
    auto b = started_stream(mic, second);
    ASSERT_TRUE(a && b);
    // One call gives two frames to every running stream and returns 2, not the total across
    // streams.
    EXPECT_EQ(mic.deliver(2), 2u);
    EXPECT_EQ(first.values, (std::vector<float>{0.1f, 0.2f}));
    // Each stream counts its own position in the source, so the second also begins at 0.1.
    EXPECT_EQ(second.values, (std::vector<float>{0.1f, 0.2f}));  // from its own start
    b.reset();
    EXPECT_TRUE(mic.stream_running());  // the first still runs
    EXPECT_EQ(mic.deliver(2), 2u);
    EXPECT_EQ(first.values, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(second.values.size(), 2u);  // released: nothing more
    a.reset();
    EXPECT_FALSE(mic.stream_running());
    // With no stream left running, nothing is delivered and 0 is returned.
    EXPECT_EQ(mic.deliver(2), 0u);
}

// play_in_time ties delivery to the SimClock, so each started stream is fed by its own pacer
// sleeping on that clock; 4800 samples are 0.1 s at 48 kHz.
TEST(SimMicrophone, EachPacerFeedsItsOwnStreamOnly) {
    platform::SimClock clock;
    platform::SimAudioInput mic;
    mic.set_source(std::vector<float>(4800, 0.5f));
    mic.play_in_time(&clock);
    Received first, second;
    auto a = started_stream(mic, first);
    auto b = started_stream(mic, second);
    // However the test ends, the pacers wake before their streams are released.
    struct Release {
        // Declared after a and b, so it is destroyed before them; release_all wakes any sleeping
        // pacer, so resetting a stream never waits on a tick that will not come.
        platform::SimClock& clock;
        ~Release() { clock.release_all(); }
    } release_on_exit{clock};
    ASSERT_TRUE(a && b);
    // Polls with yield for up to 60 s and returns the condition's final value, so a timeout fails
    // the assertion instead of hanging.
    auto wait_for = [](auto condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return condition();
    };
    // Both pacers must be asleep before the clock moves, or one of them would miss the tick.
    ASSERT_TRUE(wait_for([&] { return clock.sleepers() == 2; }));
    clock.advance(std::chrono::milliseconds(10));  // one tick: 480 frames to each
    ASSERT_TRUE(wait_for([&] { return first.size() == 480 && second.size() == 480; }))
        << first.size() << " " << second.size();
    // Releasing the first waits for its pacer's next tick; the second keeps being fed alone.
    std::thread release([&] { a.reset(); });
    // A failed assertion must not leave it running: the clock lets the pacer go, then it is joined.
    struct JoinAtExit {
        // Declared after the thread and destroyed first; destroying a joinable std::thread calls
        // std::terminate.
        std::thread& thread;
        platform::SimClock& clock;
        // If an assertion returned early, the reset may still be blocked on a tick, so the clock
        // is released before the join to let it finish.
        ~JoinAtExit() {
            if (!thread.joinable()) return;
            clock.release_all();
            thread.join();
        }
    } joined{release, clock};
    // The first stream already counts as stopped while its pacer still sleeps (two sleepers), so
    // the reset is now waiting for the tick.
    ASSERT_TRUE(wait_for([&] { return mic.streams_running() == 1 && clock.sleepers() == 2; }));
    // This tick lets the first pacer exit and gives the second 480 more frames.
    clock.advance(std::chrono::milliseconds(10));
    release.join();
    // 480 from the first tick plus 480 from the second.
    ASSERT_TRUE(wait_for([&] { return second.size() == 960; })) << second.size();
    EXPECT_EQ(first.size(), 480u);
    // Only the second stream's pacer is left on the clock.
    ASSERT_TRUE(wait_for([&] { return clock.sleepers() == 1; }));
}

}  // namespace
}  // namespace kelvo::dictation
