// The local engine on generated models: search, load, detection, decoding, filtering, errors.
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "dictation/cpu_budget.h"
#include "dictation/decode_parameters.h"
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

// whisper.cpp names the file it could not open in its error, and the path comes from outside
// (the environment, the home folder): the error stays one line the log can take.
TEST_F(EngineTest, AnEngineErrorNamingAnOutsidePathStaysOneSafeLine) {
    const auto odd = dir / "models\n[rec] forged\x1b[2J";
    fs::create_directories(odd);
    // A socket: it exists, so the model is found there, but it cannot be opened as a file.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto socket_path = (odd / speech_model_name).string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    use_models_from(odd);
    const auto error = EngineLock::wait().ensure_loaded();
    ::close(fd);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("couldn't load the speech model: ")) << *error;
    EXPECT_NE(error->find("[rec] forged"), std::string::npos) << *error;  // the path is still named
    EXPECT_EQ(error->find_first_of("\n\r\x1b"), std::string::npos) << *error;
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

// A stop that comes while an encoder pass runs ends that pass between two nodes of its graph: the
// language detection of the probe and of a live partial, and a live partial's own encoder, fail at
// once instead of finishing the pass. The state works as before afterwards.
TEST_F(EngineTest, AnAbortDuringAnEncoderPassEndsThePassInsideIt) {
    copy_models("en", dir);
    auto engine = EngineLock::wait();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(engine.ensure_loaded(), std::nullopt);
    ::testing::internal::GetCapturedStdout();
    std::atomic<bool> abort{false};
    std::atomic<int> looks{0};
    // The stop arrives just before the flag's second look: the first looks come from inside the
    // first graph of the encoder (its convolutions), long before the pass is over.
    set_abort_check_hook_for_tests([&] {
        if (++looks == 2) abort = true;
    });
    struct Case {
        const char* what;
        std::function<std::string()> run;  // the error, or "" when it did not fail
        const char* error_part;
    };
    const Case cases[] = {
        {"detection",
         [&] {
             auto r = engine.detect_language(test::hum_16k(32000), &abort);
             return r.ok() ? std::string() : r.error;
         },
         "couldn't detect the language"},
        {"quick decode, detecting",
         [&] {
             auto r = engine.transcribe(test::hum_16k(16000), "", std::nullopt, true, &abort);
             return r.ok() ? std::string() : r.error;
         },
         "couldn't detect the language"},
        {"quick decode in a known language",
         [&] {
             auto r = engine.transcribe(test::hum_16k(16000), "", "en", true, &abort);
             return r.ok() ? std::string() : r.error;
         },
         "failed to encode"},  // the encoder ended, not a decoder pass after it
    };
    for (const auto& c : cases) {
        looks = 0;
        abort = false;
        const auto error = c.run();
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(looks.load(), 2) << c.what;  // it ended at the look that saw the flag
    }
    set_abort_check_hook_for_tests(nullptr);
    abort = false;
    auto language = engine.detect_language(test::hum_16k(32000), &abort);
    ASSERT_TRUE(language.ok()) << language.error;
    EXPECT_EQ(language.value->code, "en");
    auto quick = engine.transcribe(test::hum_16k(16000), "", "en", true, &abort);
    ASSERT_TRUE(quick.ok()) << quick.error;
    EXPECT_EQ(quick.value->text, "hello");
}

// Every value the two kinds of decode set, as a table; whatever is not listed keeps the
// library's default.
TEST(EngineDecode, ParametersOfBothKinds) {
    std::atomic<bool> abort{false};
    const std::string language = "en";
    const std::optional<std::string> prompt = "Kelvo";
    const std::optional<std::string> detector = "/models/ggml-silero-v5.1.2.bin";
    const auto quick = decode_parameters(true, language, prompt, detector, &abort);
    const auto final_decode = decode_parameters(false, language, prompt, detector, &abort);
    const auto library_greedy = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    const auto library_beam = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
    struct Row {
        const char* name;
        double quick, final_value;
        double expected_quick, expected_final;
    };
    auto row = [](const char* name, auto q, auto f, auto eq, auto ef) {
        return Row{name, static_cast<double>(q), static_cast<double>(f), static_cast<double>(eq),
                   static_cast<double>(ef)};
    };
    const Row rows[] = {
        row("strategy", quick.strategy, final_decode.strategy, WHISPER_SAMPLING_GREEDY,
         WHISPER_SAMPLING_BEAM_SEARCH),
        row("best_of", quick.greedy.best_of, final_decode.greedy.best_of, 1,
         library_beam.greedy.best_of),
        row("beam_size", quick.beam_search.beam_size, final_decode.beam_search.beam_size,
         library_greedy.beam_search.beam_size, 5),
        row("patience", quick.beam_search.patience, final_decode.beam_search.patience,
         library_greedy.beam_search.patience, -1.0),
        row("n_threads", quick.n_threads, final_decode.n_threads, engine_threads(),
         engine_threads()),
        row("translate", quick.translate, final_decode.translate, 0, 0),
        row("no_context", quick.no_context, final_decode.no_context, 1, 1),
        row("print_special", quick.print_special, final_decode.print_special, 0, 0),
        row("print_progress", quick.print_progress, final_decode.print_progress, 0, 0),
        row("print_realtime", quick.print_realtime, final_decode.print_realtime, 0, 0),
        row("print_timestamps", quick.print_timestamps, final_decode.print_timestamps, 0, 0),
        row("suppress_blank", quick.suppress_blank, final_decode.suppress_blank, 1, 1),
        row("suppress_nst", quick.suppress_nst, final_decode.suppress_nst, 1, 1),
        row("abort callback", quick.abort_callback != nullptr, final_decode.abort_callback != nullptr, 1, 0),
        row("vad", quick.vad, final_decode.vad, 1, 1),
        row("vad threshold", quick.vad_params.threshold, final_decode.vad_params.threshold, 0.5, 0.5),
        row("vad min speech ms", quick.vad_params.min_speech_duration_ms,
         final_decode.vad_params.min_speech_duration_ms, 250, 250),
        row("vad min silence ms", quick.vad_params.min_silence_duration_ms,
         final_decode.vad_params.min_silence_duration_ms, 350, 350),
        row("vad max speech s", quick.vad_params.max_speech_duration_s, final_decode.vad_params.max_speech_duration_s,
         3.4028235e38, 3.4028235e38),
        row("vad speech pad ms", quick.vad_params.speech_pad_ms, final_decode.vad_params.speech_pad_ms,
         250, 250),
        row("vad samples overlap", quick.vad_params.samples_overlap, final_decode.vad_params.samples_overlap, 0.1, 0.1),
        // Kept from the library.
        row("temperature", quick.temperature, final_decode.temperature, library_greedy.temperature,
         library_beam.temperature),
        row("temperature_inc", quick.temperature_inc, final_decode.temperature_inc, library_greedy.temperature_inc,
         library_beam.temperature_inc),
        row("no_speech_thold", quick.no_speech_thold, final_decode.no_speech_thold, library_greedy.no_speech_thold,
         library_beam.no_speech_thold),
        row("n_max_text_ctx", quick.n_max_text_ctx, final_decode.n_max_text_ctx,
         library_greedy.n_max_text_ctx, library_beam.n_max_text_ctx),
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(r.quick, r.expected_quick, std::fabs(r.expected_quick) * 1e-6 + 1e-6) << r.name << " (quick)";
        EXPECT_NEAR(r.final_value, r.expected_final, std::fabs(r.expected_final) * 1e-6 + 1e-6) << r.name << " (final)";
    }
    EXPECT_STREQ(quick.language, "en");
    EXPECT_STREQ(final_decode.initial_prompt, "Kelvo");
    EXPECT_STREQ(final_decode.vad_model_path, "/models/ggml-silero-v5.1.2.bin");
    EXPECT_EQ(quick.abort_callback_user_data, &abort);
    // Without a voice detector nothing is trimmed; without a prompt there is none.
    const auto plain = decode_parameters(false, language, std::nullopt, std::nullopt, nullptr);
    EXPECT_FALSE(plain.vad);
    EXPECT_EQ(plain.vad_model_path, nullptr);
    EXPECT_EQ(plain.initial_prompt, nullptr);
}

// ggml's workers spin while they wait for each other, so a thread more than the CPUs makes a
// decode many times slower: half the CPUs, at least 4, but never more than there are.
TEST(EngineThreads, HalfTheUsableCpusAtLeastFourButNeverMoreThanThereAre) {
    struct Case {
        int cpus, threads, voice_detector;
    };
    const Case cases[] = {{1, 1, 1},  {2, 2, 1},  {3, 3, 1},   {4, 4, 1},   {8, 4, 1},
                          {9, 4, 1},  {10, 5, 1}, {16, 8, 1},  {32, 16, 1}, {0, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine_threads_for(c.cpus), c.threads) << c.cpus;
        // The voice detector's small model runs fastest on one thread (see the engine benchmark).
        EXPECT_EQ(voice_detector_threads_for(engine_threads_for(c.cpus)), c.voice_detector) << c.cpus;
    }
    EXPECT_LE(engine_threads(), usable_cpus());
    EXPECT_EQ(kelvo_vad_threads(4), voice_detector_threads_for(4));  // what whisper.cpp asks
}

TEST(UsableCpus, QuotasAndGroups) {
    struct Quota {
        std::string text;
        std::optional<double> cpus;
    };
    const Quota v2[] = {{"max 100000\n", std::nullopt}, {"150000 100000\n", 1.5}, {"200000 100000", 2.0},
                        {"50000 100000", 0.5},          {"garbage", std::nullopt}, {"0 100000", std::nullopt},
                        {"", std::nullopt}};
    for (const auto& q : v2) EXPECT_EQ(cpu_max_quota(q.text), q.cpus) << q.text;
    EXPECT_EQ(cfs_quota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(cfs_quota("300000\n", "100000\n"), 3.0);

    const auto paths = cgroup_paths("12:cpu,cpuacct:/docker/abc\n0::/user.slice/app.scope\n3:memory:/m\n");
    EXPECT_EQ(paths.unified, "/user.slice/app.scope");
    EXPECT_EQ(paths.cpu, "/docker/abc");
    EXPECT_EQ(cgroup_paths("0::/\n").unified, "/");
    EXPECT_FALSE(cgroup_paths("garbage\n").unified);
    EXPECT_EQ(cgroup_and_parents("/a/b/"), (std::vector<std::string>{"/a/b", "/a", "/"}));
    EXPECT_EQ(cgroup_and_parents("/"), (std::vector<std::string>{"/"}));

    EXPECT_EQ(cpus_within(16, {}), 16);
    EXPECT_EQ(cpus_within(16, {1.5, 4.0}), 2);  // the smallest quota, rounded up
    EXPECT_EQ(cpus_within(2, {8.0}), 2);        // the affinity is smaller
    EXPECT_EQ(cpus_within(4, {0.2}), 1);
    EXPECT_EQ(cpus_within(0, {}), 1);
}

// The affinity of the process (here: of this thread) limits the count; the voice detector inside
// whisper.cpp reads the same count.
TEST(UsableCpus, FollowTheAffinity) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
        if (CPU_ISSET(cpu, &before)) first = cpu;
    ASSERT_GE(first, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int usable = usable_cpus();
    const int seen_by_whisper = kelvo_usable_cpus();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(usable, 1);
    EXPECT_EQ(seen_by_whisper, 1);
    EXPECT_LE(usable_cpus(), CPU_COUNT(&before));
}

}  // namespace
}  // namespace kelvo::dictation
