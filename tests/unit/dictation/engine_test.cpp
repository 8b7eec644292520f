// The local engine on generated models: search, load, detection, decoding, filtering, errors.
#include <atomic>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "dictation/model_files.h"
#include "dictation/segments.h"
#include "dictation/whisper_engine.h"
#include "test_models.h"
#include "tests/unit/test_support.h"

namespace kelvo::dictation {
namespace {

namespace fs = std::filesystem;

TEST(ModelFiles, CandidateDirectoriesInOrder) {
    struct Case {
        const char* env;
        std::string exe;
        std::string data_dir;
        std::vector<std::string> dirs;
    };
    const Case cases[] = {
        {"/m", "/opt/kelvo/bin/kelvo-flow", "/home/u/.local/share/com.tessaro.kelvoflow",
         {"/m", "/opt/kelvo/share/kelvo-flow/models", "/home/u/.local/share/com.tessaro.kelvoflow/models"}},
        {nullptr, "/usr/bin/kelvo-flow", "", {"/usr/share/kelvo-flow/models"}},
        {"", "", "/d", {"/d/models"}},              // an empty variable and an unknown program are skipped
        {nullptr, "kelvo-flow", "/d", {"/d/models"}},  // a relative program path cannot be placed
    };
    for (const auto& c : cases) EXPECT_EQ(model_directories({c.env, c.exe, c.data_dir}), c.dirs) << c.exe;
}

TEST(Segments, FilteredTrimmedAndJoined) {
    struct Case {
        std::vector<std::string> segments;
        std::string text;
    };
    const Case cases[] = {
        {{"  Hello there. ", "\tHow are you?\n"}, "Hello there. How are you?"},
        {{"[BLANK_AUDIO]", " hello", " (music) ", "   "}, "hello"},
        {{"[start only", "end only)", "(a) b"}, "[start only end only) (a) b"},
        {{"[", "()", "[x)"}, "[ [x)"},
        {{"caf\xC3\xA9", "bad\xFF"}, "caf\xC3\xA9 bad\xEF\xBF\xBD"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(join_segments(c.segments), c.text);
}

TEST(EngineDecode, InitialPromptRule) {
    struct Case {
        const char* language;
        std::string prompt;
        std::optional<std::string> used;
    };
    const Case cases[] = {
        {"en", "Saved Messages, add to folder", "Saved Messages, add to folder"},
        {"en", "  padded  ", "  padded  "},  // passed untrimmed
        {"en", " \t\n ", std::nullopt},
        {"en", "", std::nullopt},
        {"de", "Saved Messages", std::nullopt},
        {"en", std::string("cut\0here", 8), "cut"},
        {"en", std::string("\0hidden", 7), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(initial_prompt_for(c.language, c.prompt), c.used) << c.prompt;
}

struct EngineTest : ::testing::Test {
    fs::path dir = test::temp_dir("engine");

    void SetUp() override { use_models_from(dir); }
    void TearDown() override {
        unload_engine_for_tests();
        set_model_places_for_tests(std::nullopt);
        fs::remove_all(dir);
    }
    static void use_models_from(const fs::path& d, const std::string& data_dir = "") {
        unload_engine_for_tests();
        static std::string env;  // the places keep a pointer to it
        env = d.string();
        set_model_places_for_tests(ModelPlaces{env.c_str(), "", data_dir});
    }
    static void copy_models(const std::string& language, const fs::path& to, bool with_detector = true) {
        fs::create_directories(to);
        fs::copy_file(test::test_models(language) / speech_model_name, to / speech_model_name);
        if (with_detector)
            fs::copy_file(test::test_models(language) / voice_detector_name, to / voice_detector_name);
    }
};

TEST_F(EngineTest, MissingModelFailsAndTheNextCallLoadsOnceItIsThere) {
    ::testing::internal::CaptureStdout();
    auto engine = EngineLock::wait();
    EXPECT_EQ(engine.ensure_loaded(), "the speech model isn't installed (models/ggml-base.bin)");
    copy_models("en", dir);
    EXPECT_EQ(engine.ensure_loaded(), std::nullopt);
    EXPECT_EQ(engine.ensure_loaded(), std::nullopt);  // kept: loads once
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("[speech] model loaded in ")) << out;
    EXPECT_TRUE(out.ends_with(" ms\n")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(EngineTest, TheDataDirectoryIsSearchedWhenTheVariablePointsElsewhere) {
    const auto data = dir / "data";
    copy_models("en", data / "models");
    use_models_from(dir / "empty", data.string());
    ::testing::internal::CaptureStdout();
    const auto error = EngineLock::wait().ensure_loaded();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, std::nullopt);
}

TEST_F(EngineTest, UnusableModelFilesGiveTheLoadError) {
    std::ifstream real(test::test_models("en") / speech_model_name, std::ios::binary);
    std::string half((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
    half.resize(half.size() / 2);  // a download cut short
    const std::string contents[] = {"not a model at all", half};
    for (const auto& bytes : contents) {
        unload_engine_for_tests();
        std::ofstream(dir / speech_model_name, std::ios::binary | std::ios::trunc) << bytes;
        auto error = EngineLock::wait().ensure_loaded();
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->starts_with("couldn't load the speech model: ")) << *error;
    }
}

// whisper.cpp keeps memory from every load it refuses, so a refused file is tried again only
// once it has changed; a repaired file then loads at once.
TEST_F(EngineTest, ARefusedFileGivesTheSameErrorUntilItChanges) {
    std::ofstream(dir / speech_model_name, std::ios::binary | std::ios::trunc) << "not a model at all";
    auto engine = EngineLock::wait();
    const auto first = engine.ensure_loaded();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(engine.ensure_loaded(), first);
    fs::remove(dir / speech_model_name);
    copy_models("en", dir);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(engine.ensure_loaded(), std::nullopt);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(EngineTest, MissingVoiceDetectorIsLoggedAndDecodingGoesOn) {
    copy_models("en", dir, /*with_detector=*/false);
    ::testing::internal::CaptureStdout();
    auto engine = EngineLock::wait();
    auto result = engine.transcribe(test::hum_16k(16000), "", "en", false);
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[speech] no voice detector (No such file or directory), so silence isn't trimmed\n"),
              std::string::npos)
        << out;
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.value->language, "en");
}

TEST_F(EngineTest, UnderATenthOfASecondIsNotDecodedAndNeedsNoModel) {
    // No model anywhere: 1599 samples still answer empty text and language.
    auto engine = EngineLock::wait();
    auto short_clip = engine.transcribe(test::hum_16k(1599), "prompt", std::nullopt, false);
    ASSERT_TRUE(short_clip.ok());
    EXPECT_EQ(short_clip.value->text, "");
    EXPECT_EQ(short_clip.value->language, "");
    auto decoded = engine.transcribe(test::hum_16k(1600), "prompt", std::nullopt, false);
    EXPECT_EQ(decoded.error, "the speech model isn't installed (models/ggml-base.bin)");
}

TEST_F(EngineTest, DetectsAndDecodes) {
    copy_models("de", dir);
    auto engine = EngineLock::wait();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(engine.ensure_loaded(), std::nullopt);
    ::testing::internal::GetCapturedStdout();
    auto language = engine.detect_language(test::hum_16k(32000));
    ASSERT_TRUE(language.ok()) << language.error;
    EXPECT_EQ(language.value->code, "de");
    EXPECT_GT(language.value->probability, 0.75f);

    struct Case {
        std::optional<std::string> language;
        bool quick;
        const char* used;
    };
    const Case cases[] = {
        {std::nullopt, false, "de"},  // detected
        {"xx", true, "de"},           // unknown to the engine: detected instead
        {"en", true, "en"},           // a known code is used as given
    };
    for (const auto& c : cases) {
        // Half a second: the voice detector keeps nothing shorter than 250 ms.
        auto r = engine.transcribe(test::hum_16k(8000), std::string("a\0b", 3), c.language, c.quick);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.value->language, c.used);
        EXPECT_EQ(r.value->text, "hello");  // the generated model's one word
    }
}

TEST_F(EngineTest, TheAbortFlagEndsAQuickDecodeButNotAFinalOne) {
    copy_models("en", dir);
    auto engine = EngineLock::wait();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(engine.ensure_loaded(), std::nullopt);
    ::testing::internal::GetCapturedStdout();
    std::atomic<bool> abort{true};
    auto quick = engine.transcribe(test::hum_16k(16000), "", "en", true, &abort);
    EXPECT_FALSE(quick.ok());
    EXPECT_TRUE(quick.error.starts_with("decoding failed")) << quick.error;
    auto final_decode = engine.transcribe(test::hum_16k(16000), "", "en", false, &abort);
    EXPECT_TRUE(final_decode.ok()) << final_decode.error;
}

}  // namespace
}  // namespace kelvo::dictation
