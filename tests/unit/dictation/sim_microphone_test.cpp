// The /sim control's "microphone" op: a bad request changes nothing; a file or samples become
// what the next stream plays, in the device format asked for.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "dictation/sim_microphone_control.h"

namespace kelvo::dictation {
namespace {

using nlohmann::json;

std::vector<float> play_all(platform::SimAudioInput& mic, platform::AudioFormat* format = nullptr) {
    std::vector<float> got;
    auto f = mic.default_input_format();
    if (!f) return got;
    if (format) *format = *f;
    std::string error;
    auto stream = mic.build_stream(
        *f,
        [&](const platform::AudioBuffer& b) {
            if (b.format == platform::SampleFormat::s16)
                for (std::size_t i = 0; i < b.count; ++i)
                    got.push_back(static_cast<const std::int16_t*>(b.data)[i] / 32768.0f);
            else
                got.insert(got.end(), static_cast<const float*>(b.data), static_cast<const float*>(b.data) + b.count);
        },
        [](const std::string&) {}, error);
    if (!stream || stream->start()) return got;
    while (mic.deliver(1000) > 0) {}
    return got;
}

TEST(SimMicrophoneOp, BadRequestsAreRefusedAndChangeNothing) {
    platform::SimAudioInput mic;
    ASSERT_TRUE(script_sim_microphone(&mic, {{"samples", {0.5, 0.25}}, {"rate", 8000}}).ok);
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
        auto a = script_sim_microphone(&mic, json::parse(text));
        EXPECT_FALSE(a.ok) << text;
        EXPECT_EQ(a.error.rfind("bad_request: ", 0), 0u) << a.error;
    }
    platform::AudioFormat f;
    EXPECT_EQ(play_all(mic, &f), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(f.sample_rate, 8000);
    EXPECT_FALSE(script_sim_microphone(nullptr, json::object()).ok);
}

TEST(SimMicrophoneOp, PlaysAFileInItsOwnFormatOrSamplesInTheOneAskedFor) {
    const auto path = std::filesystem::temp_directory_path() / "kelvo-sim-mic-test.wav";
    {
        // 16-bit stereo at 22050 Hz: two frames.
        const unsigned char bytes[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                       16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0, 4, 0, 16, 0,
                                       'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0x40, 0, 0xC0, 0, 0x20, 0, 0};
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    platform::SimAudioInput mic;
    auto a = script_sim_microphone(&mic, {{"file", path.string()}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value["device"]["channels"], 2);
    EXPECT_EQ(a.value["device"]["rate"], 22050.0);
    EXPECT_EQ(play_all(mic), (std::vector<float>{0.5f, -0.5f, 0.25f, 0.0f}));
    std::filesystem::remove(path);

    ASSERT_TRUE(script_sim_microphone(&mic, {{"samples", {0.5, -1.0}}, {"format", "s16"}, {"channels", 1}}).ok);
    platform::AudioFormat f;
    EXPECT_EQ(play_all(mic, &f), (std::vector<float>{0.5f, -1.0f}));
    EXPECT_EQ(f.sample_format, platform::SampleFormat::s16);

    // Devices that fail as real ones do.
    ASSERT_TRUE(script_sim_microphone(&mic, {{"format", "u8"}}).ok);
    EXPECT_EQ(mic.default_input_format()->sample_format, platform::SampleFormat::other);
    ASSERT_TRUE(script_sim_microphone(&mic, {{"device", false}}).ok);
    EXPECT_FALSE(mic.default_input_format());
    ASSERT_TRUE(script_sim_microphone(&mic, {{"format", "f32"}, {"rate", 0}}).ok);
    EXPECT_EQ(mic.default_input_format()->sample_rate, 0);
}

}  // namespace
}  // namespace kelvo::dictation
