// The signal routines of capture: frame averaging, the level meter, the 16 kHz converter,
// the peak normaliser and the recording buffer's readers.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "dictation/frame_mixer.h"
#include "dictation/level_meter.h"
#include "dictation/peak_normaliser.h"
#include "dictation/recording_buffer.h"
#include "dictation/resampler.h"

namespace kelvo::dictation {
namespace {

TEST(FrameMixer, MeansPerFrameWithAPartialLastFrame) {
    struct Case {
        std::vector<float> in;
        unsigned channels;
        std::vector<float> out;
    };
    const Case cases[] = {
        {{0.2f, 0.4f, -1.0f, 1.0f}, 2, {0.3f, 0.0f}},
        {{0.2f, 0.4f, 0.6f, 0.9f}, 3, {0.4f, 0.9f}},  // the last frame holds one value
        {{0.5f, -0.5f}, 1, {0.5f, -0.5f}},
        {{0.5f, -0.5f}, 0, {0.5f, -0.5f}},  // no channel count: one per frame
        {{}, 2, {}},
    };
    for (const auto& c : cases) {
        std::vector<float> out = {7.0f};  // appends, keeps what was there
        append_frame_means(c.in, c.channels, out);
        ASSERT_EQ(out.size(), c.out.size() + 1);
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_FLOAT_EQ(out[i + 1], c.out[i]) << i;
    }
}

TEST(FrameMixer, SixteenBitSamplesScaleBy32768) {
    const std::vector<std::int16_t> in = {-32768, 32767, 16384, 0, -16384, 1};
    std::vector<float> out;
    append_frame_means(in, 2, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0], (-1.0f + 32767.0f / 32768.0f) / 2);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    EXPECT_FLOAT_EQ(out[2], (-0.5f + 1.0f / 32768.0f) / 2);
    EXPECT_EQ(int16_to_float(-32768), -1.0f);
}

TEST(FrameMixer, AMinuteOfTenMillisecondBuffersReallocatesRarely) {
    // Each reallocation copies the whole recording under the buffer lock.
    const std::vector<float> ten_ms(480, 0.1f);
    std::vector<float> recording;
    int reallocations = 0;
    for (int i = 0; i < 6000; ++i) {
        const auto capacity = recording.capacity();
        append_frame_means(ten_ms, 1, recording);
        if (recording.capacity() != capacity) ++reallocations;
    }
    EXPECT_EQ(recording.size(), 480u * 6000u);
    EXPECT_LT(reallocations, 40);
}

std::vector<float> constant(size_t n, float v) { return std::vector<float>(n, v); }

TEST(LevelMeter, MapsTheLast50msInDecibels) {
    struct Case {
        std::vector<float> samples;
        std::uint32_t rate;
        float level;
    };
    const float minus_10_db = std::pow(10.0f, -10.0f / 20);
    const float minus_32_5_db = std::pow(10.0f, -32.5f / 20);
    const float minus_55_db = std::pow(10.0f, -55.0f / 20);
    std::vector<float> loud_then_quiet = constant(4800, 1.0f);
    loud_then_quiet.resize(4800 + 2400, minus_32_5_db);  // only the last 2400 samples (50 ms) count
    const Case cases[] = {
        {constant(2400, minus_10_db), 48000, 1.0f},
        {constant(2400, 1.0f), 48000, 1.0f},
        {constant(2400, minus_32_5_db), 48000, 0.5f},
        {loud_then_quiet, 48000, 0.5f},
        {constant(2400, minus_55_db), 48000, 0.0f},
        {constant(2400, 0.0f), 48000, 0.0f},
        {constant(2399, 1.0f), 48000, 0.0f},  // less than one window
        {constant(800, minus_32_5_db), 16000, 0.5f},
        {constant(1, 1.0f), 10, 1.0f},  // a window of at least one sample
    };
    for (const auto& c : cases)
        EXPECT_NEAR(window_level(c.samples, c.rate), c.level, 1e-4) << c.samples.size() << " at " << c.rate;
}

TEST(LevelMeter, RisesAtOnceAndDecaysByPointSix) {
    float shown = smooth_level(0.8f, 0.1f);
    EXPECT_FLOAT_EQ(shown, 0.8f);
    const float expected[] = {0.48f, 0.288f, 0.1728f};  // 0.6, 0.36, 0.216 of the last value
    for (float e : expected) {
        shown = smooth_level(0.0f, shown);
        EXPECT_NEAR(shown, e, 1e-6);
    }
    EXPECT_FLOAT_EQ(smooth_level(0.5f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(smooth_level(0.2f, 0.7f), 0.4f * 0.2f + 0.6f * 0.7f);
}

std::vector<float> tone(double hz, std::uint32_t rate, size_t n, float amplitude) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return v;
}

TEST(Resampler, OutputLengths) {
    struct Case {
        size_t in;
        std::uint32_t rate;
        size_t out;
    };
    const Case cases[] = {
        {48000, 48000, 16000}, {48001, 48000, 16000}, {48002, 48000, 16000}, {3, 48000, 1},
        {2, 48000, 0},         {44100, 44100, 16000}, {1000, 8000, 2000},    {22050, 22050, 16000},
        {1, 96000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert_to_16k(constant(c.in, 0.1f), c.rate).size(), c.out) << c.in << " at " << c.rate;
}

TEST(Resampler, SixteenKilohertzAndEmptyInputPassThrough) {
    const auto in = tone(440, 16000, 1234, 0.3f);
    EXPECT_EQ(convert_to_16k(in, 16000), in);
    EXPECT_TRUE(convert_to_16k({}, 48000).empty());
    EXPECT_TRUE(convert_to_16k(in, 0).empty());  // no rate, nothing to convert
}

TEST(Resampler, EdgesAreNormalisedByTheWeightsInRange) {
    // A constant stays constant to the very first and last output only when the edge outputs
    // divide by the sum of the taps that fell inside the input.
    for (std::uint32_t rate : {48000u, 44100u, 8000u}) {
        const auto out = convert_to_16k(constant(rate / 10, 0.5f), rate);
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out.front(), 0.5f, 1e-5) << rate;
        EXPECT_NEAR(out.back(), 0.5f, 1e-5) << rate;
        for (float v : out) ASSERT_NEAR(v, 0.5f, 1e-5) << rate;
    }
}

TEST(Resampler, KeepsSpeechBandAndRemovesWhatWouldFoldBack) {
    auto peak = [](const std::vector<float>& v) {
        float p = 0;
        for (size_t i = 200; i + 200 < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
        return p;
    };
    EXPECT_NEAR(peak(convert_to_16k(tone(1000, 48000, 48000, 0.5f), 48000)), 0.5f, 0.01f);
    EXPECT_NEAR(peak(convert_to_16k(tone(3000, 44100, 44100, 0.5f), 44100)), 0.5f, 0.01f);
    // 12 kHz would alias to 4 kHz at 16 kHz: the filter must take it out.
    EXPECT_LT(peak(convert_to_16k(tone(12000, 48000, 48000, 0.5f), 48000)), 0.005f);
}

TEST(PeakNormaliser, Thresholds) {
    struct Case {
        float peak;
        float gain;  // 1: left alone
    };
    const Case cases[] = {
        {0.7f, 1.0f}, {0.008f, 1.0f}, {0.9f, 1.0f}, {0.0f, 1.0f}, {0.005f, 1.0f},
        {0.1f, 6.0f},  // 8.5 capped
        {0.5f, 1.7f}, {0.69f, 0.85f / 0.69f},
    };
    for (const auto& c : cases) {
        std::vector<float> v = {c.peak / 2, -c.peak, 0.0f};
        normalise_peak(v);
        EXPECT_FLOAT_EQ(v[0], c.peak / 2 * c.gain) << c.peak;
        EXPECT_FLOAT_EQ(v[1], -c.peak * c.gain) << c.peak;
    }
}

TEST(PeakNormaliser, IgnoresNaNAndClampsToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {nan, 0.5f, -0.25f};
    normalise_peak(v);
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_FLOAT_EQ(v[1], 0.85f);
    EXPECT_FLOAT_EQ(v[2], -0.425f);
    std::vector<float> empty;
    normalise_peak(empty);
    EXPECT_TRUE(empty.empty());
}

struct RecordingBufferTest : ::testing::Test {
    void TearDown() override {
        recordings().update([](Recordings& b) { b = Recordings{}; });
        shared().recording_active = false;
    }
    void set(std::vector<float> samples, std::uint32_t rate) {
        recordings().update([&](Recordings& b) {
            b.current.samples = std::move(samples);
            b.current.sample_rate = rate;
        });
    }
};

TEST_F(RecordingBufferTest, SecondsAndTails) {
    std::vector<float> ramp(32000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    set(ramp, 16000);
    EXPECT_FLOAT_EQ(recorded_seconds(), 2.0f);
    auto tail = tail_16k(0.5f);
    ASSERT_EQ(tail.size(), 8000u);
    EXPECT_EQ(tail.front(), 24000.0f);
    EXPECT_EQ(tail_16k(30.0f).size(), 32000u);  // longer than the recording: all of it
    EXPECT_TRUE(tail_16k(-1.0f).empty());
    EXPECT_TRUE(tail_16k(std::numeric_limits<float>::quiet_NaN()).empty());
    EXPECT_EQ(tail_16k(std::numeric_limits<float>::infinity()).size(), 32000u);

    set(constant(4800, 0.1f), 48000);
    EXPECT_FLOAT_EQ(recorded_seconds(), 0.1f);
    EXPECT_EQ(tail_16k(8.0f).size(), 1600u);  // converted from 48 kHz

    set(constant(5, 0.1f), 0);
    EXPECT_FLOAT_EQ(recorded_seconds(), 5.0f);  // a rate of 0 counts as 1
}

// Every write names the session it belongs to; the buffer of another session is left alone.
TEST_F(RecordingBufferTest, EveryWriteNamesItsSession) {
    const float a[] = {0.1f, 0.2f}, b[] = {0.3f}, c[] = {0.9f};
    const auto first = begin_recording();
    EXPECT_TRUE(shared().recording_active.load());
    EXPECT_TRUE(open_recording(first, 44100));
    append_to_recording(first, a, 1);
    append_to_recording(first + 7, c, 1);      // nobody's: dropped
    EXPECT_FALSE(open_recording(first + 7, 8000));  // neither clears nor sets the rate
    EXPECT_EQ(current_recording().samples.size(), 2u);
    EXPECT_EQ(current_recording().sample_rate, 44100u);

    // A stop ends the first session; a start comes before the stop takes its audio.
    EXPECT_EQ(end_recording_for_stop(), first);
    EXPECT_FALSE(shared().recording_active.load());
    const auto second = begin_recording();
    EXPECT_TRUE(current_recording().samples.empty());  // the new session starts clean
    append_to_recording(first, b, 1);   // the first stream's last buffer: still the first's
    append_to_recording(second, c, 1);
    EXPECT_FALSE(open_recording(first, 16000));  // a late open of the first
    auto taken = take_recording(first);
    EXPECT_EQ(taken.samples, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(taken.sample_rate, 44100u);
    EXPECT_TRUE(take_recording(first).samples.empty());  // taken once
    EXPECT_EQ(current_recording().samples, (std::vector<float>{0.9f}));

    // An abort of a session that already ended changes nothing; of the current one, drops it.
    EXPECT_EQ(end_recording_dropping_audio(first), std::nullopt);
    EXPECT_TRUE(shared().recording_active.load());
    EXPECT_EQ(end_recording_dropping_audio(), second);
    EXPECT_FALSE(shared().recording_active.load());
    EXPECT_TRUE(current_recording().samples.empty());
    append_to_recording(second, c, 1);  // its stream, not yet released
    EXPECT_TRUE(current_recording().samples.empty());
}

TEST_F(RecordingBufferTest, TakeLeavesItEmptyAndKeepsTheRate) {
    const auto g = begin_recording();
    set(constant(10, 0.1f), 44100);
    auto taken = take_recording(g);
    EXPECT_EQ(taken.samples.size(), 10u);
    EXPECT_EQ(taken.sample_rate, 44100u);
    EXPECT_EQ(recorded_seconds(), 0.0f);
    EXPECT_EQ(current_recording().sample_rate, 44100u);
}

}  // namespace
}  // namespace kelvo::dictation
