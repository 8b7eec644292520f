// `kelvo-flow transcribe`: the stop's checks and decode on a WAV file's audio, and its errors.
#include <fstream>

#include <gtest/gtest.h>

#include "dictation/transcribe_file.h"
#include "dictation/whisper_engine.h"
#include "test_models.h"
#include "tests/unit/test_support.h"

namespace kelvo::dictation {
namespace {

// Runs four audio clips through transcribe_audio: empty audio and a second of stereo zeros are
// MIC_SILENT, 1323 samples at 44100 Hz (0.03 s) answers empty, and one second of non-silent stereo
// reaches the test model.
TEST(TranscribeFile, TheStopsChecksThenTheDecode) {
    static const std::string models = test::test_models("en").string();
    set_model_places_for_tests(ModelPlaces{models.c_str(), "", ""});
    std::vector<float> stereo;
    // 44100 stereo frames, one second: a left ramp from 0 that repeats every 50 frames, and a
    // silent right channel.
    for (int i = 0; i < 44100; ++i) stereo.insert(stereo.end(), {0.1f * static_cast<float>(i % 50) / 50, 0.0f});
    struct Case {
        WavAudio audio;
        std::string answer;
    };
    const Case cases[] = {
        {{{}, 1, 16000}, "MIC_SILENT"},
        {{std::vector<float>(1323, 0.2f), 1, 44100}, ""},  // 0.03 s
        {{std::vector<float>(32000, 0.0f), 2, 16000}, "MIC_SILENT"},
        {{stereo, 2, 44100}, "hello"},
    };
    ::testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        auto r = transcribe_audio(c.audio, "Saved Messages");
        EXPECT_EQ(r.ok() ? *r.value : r.error, c.answer);
    }
    ::testing::internal::GetCapturedStdout();
    // Unloading keeps the engine loaded here from carrying into other tests.
    unload_engine_for_tests();
    set_model_places_for_tests(std::nullopt);
}

TEST(TranscribeFile, BadFilesGiveAnErrorAndAnExitCode) {
    const auto dir = test::temp_dir("transcribe");
    const auto path = (dir / "song.mp3").string();
    std::ofstream(path) << "ID3 not a wave";
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Bytes that are not RIFF give exit code 1, the reason on stderr and nothing on stdout.
    EXPECT_EQ(run_transcribe(path, std::nullopt), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "not a WAV file\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvo::dictation
