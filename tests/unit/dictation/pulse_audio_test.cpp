// The PulseAudio microphone against a running server (skipped when none is reachable, as in CI
// without a sound server): the default source's format, data flowing, release; and a server
// that never answers, which must end in an error instead of a hang.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/pulse_audio_input.h"
#include "tests/unit/test_support.h"

namespace kelvo::platform {
namespace {

TEST(PulseAudioInput, RecordsTheDefaultSourceInItsOwnRateAndChannels) {
    PulseAudioInput input;
    std::string error;
    auto format = input.default_input_format(error);
    if (!format) GTEST_SKIP() << "no PulseAudio server with a default source: " << error;
    EXPECT_GE(format->channels, 1u);
    EXPECT_GT(format->sample_rate, 0);
    // Under pulse_audio_session.sh the default source is a 48 kHz pipe playing a tone at a
    // quarter of full scale: 16-bit mono, recorded as it is, or 32-bit stereo, which the server
    // hands over as float at its own rate and channel count.
    const char* expected = std::getenv("KELVO_EXPECT_PIPE_SOURCE");
    const std::string pipe = expected ? expected : "";
    if (pipe == "s16") {
        EXPECT_EQ(format->sample_rate, 48000);
        EXPECT_EQ(format->channels, 1u);
        EXPECT_EQ(format->sample_format, SampleFormat::s16);
    } else if (pipe == "s32") {
        EXPECT_EQ(format->sample_rate, 48000);
        EXPECT_EQ(format->channels, 2u);
        EXPECT_EQ(format->sample_format, SampleFormat::f32);
    }
    ASSERT_NE(format->sample_format, SampleFormat::other) << format->format_name;
    std::mutex mutex;
    std::size_t values = 0;
    float peak = 0;
    auto stream = input.build_stream(
        *format,
        [&](const AudioBuffer& b) {
            std::lock_guard lock(mutex);
            values += b.count;
            for (std::size_t i = 0; i < b.count; ++i) {
                const float v = b.format == SampleFormat::s16 ? static_cast<const std::int16_t*>(b.data)[i] / 32768.0f
                                                             : static_cast<const float*>(b.data)[i];
                peak = std::max(peak, std::fabs(v));
            }
        },
        [](const std::string&) {}, error);
    ASSERT_NE(stream, nullptr) << error;
    ASSERT_EQ(stream->start(), std::nullopt);
    auto received = [&] {
        std::lock_guard lock(mutex);
        return values;
    };
    const std::size_t wanted = format->channels * 4800u;  // 0.1 s
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received() < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(received(), wanted);
    stream.reset();  // released: no callback after this
    const auto after = received();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received(), after);
    if (!pipe.empty()) {
        std::lock_guard lock(mutex);
        EXPECT_NEAR(peak, 0.25f, 0.02f);  // the tone's level, whatever the source's format
    }
}

// A socket that takes connections and never says a word: a hung sound server.
struct SilentServer {
    std::filesystem::path dir = test::temp_dir("silent-pulse");
    std::string path = (dir / "native").string();
    int fd = -1;
    SilentServer() {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
            path.clear();
    }
    ~SilentServer() {
        if (fd >= 0) ::close(fd);
        std::filesystem::remove_all(dir);
    }
};

TEST(PulseAudioInput, AServerThatNeverAnswersEndsInAnErrorNotAHang) {
    SilentServer server;
    ASSERT_FALSE(server.path.empty());
    const char* before = std::getenv("PULSE_SERVER");
    const std::string saved = before ? before : "";
    ::setenv("PULSE_SERVER", ("unix:" + server.path).c_str(), 1);
    PulseParameters parameters = default_pulse_parameters();
    parameters.connect_timeout_ms = 200;
    PulseAudioInput input(parameters);
    std::string error;
    const auto format = input.default_input_format(error);
    if (before) ::setenv("PULSE_SERVER", saved.c_str(), 1);
    else ::unsetenv("PULSE_SERVER");
    EXPECT_FALSE(format);
    EXPECT_EQ(error, "the sound server did not answer within 200 ms");
}

}  // namespace
}  // namespace kelvo::platform
