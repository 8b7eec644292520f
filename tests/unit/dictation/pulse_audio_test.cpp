// The PulseAudio microphone against a running server (skipped when none is reachable, as in CI
// without a sound server): the default source's format, data flowing, release.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/pulse_audio_input.h"

namespace kelvo::platform {
namespace {

TEST(PulseAudioInput, RecordsTheDefaultSourceInItsOwnFormat) {
    PulseAudioInput input;
    auto format = input.default_input_format();
    if (!format) GTEST_SKIP() << "no PulseAudio server with a default source";
    EXPECT_GE(format->channels, 1u);
    EXPECT_GT(format->sample_rate, 0);
    // Under pulse_audio_session.sh the default source is a 48 kHz mono 16-bit pipe: its own
    // format must come through, not one the server would convert to.
    if (const char* expected = std::getenv("KELVO_EXPECT_PIPE_SOURCE"); expected && *expected == '1') {
        EXPECT_EQ(format->sample_rate, 48000);
        EXPECT_EQ(format->channels, 1u);
        EXPECT_EQ(format->sample_format, SampleFormat::s16);
    }
    if (format->sample_format == SampleFormat::other) {
        std::string error;
        EXPECT_EQ(input.build_stream(*format, {}, {}, error), nullptr);
        EXPECT_EQ(error, "unsupported sample format " + format->format_name);
        return;
    }
    std::atomic<std::size_t> values{0};
    std::string error;
    auto stream = input.build_stream(
        *format, [&](const AudioBuffer& b) { values += b.count; }, [](const std::string&) {}, error);
    ASSERT_NE(stream, nullptr) << error;
    ASSERT_EQ(stream->start(), std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (values.load() < format->channels * 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(values.load(), format->channels * 100u);
    stream.reset();  // released: no callback after this
    const auto after = values.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(values.load(), after);
}

}  // namespace
}  // namespace kelvo::platform
