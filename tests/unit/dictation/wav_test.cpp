// WAV files for `kelvo-flow transcribe`: what is read, and the clear refusals.
#include <cstring>

#include <gtest/gtest.h>

#include "dictation/wav_file.h"

namespace kelvo::dictation {
namespace {

// Little-endian bytes, lowest first; for example, 44100 (0xAC44) gives 0x44, 0xAC, 0, 0.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
std::string le16(std::uint16_t v) { return le32(v).substr(0, 2); }

// Adds a pad byte after an odd-length body while the size field keeps the odd length; "odd" is 3
// bytes long, so it takes 4 in the file.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(static_cast<std::uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// Byte rate and block align are derived from the other fields; for example, 44100 Hz stereo 16-bit
// gives 176400 bytes per second and 4 bytes per frame.
std::string fmt(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return chunk("fmt ", le16(format) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                             le16(static_cast<std::uint16_t>(channels * bits / 8)) + le16(bits));
}

// The RIFF size counts "WAVE" plus every chunk after it.
std::string wav(const std::string& chunks) { return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

// Copies each float's IEEE bits with memcpy and writes them little-endian, as a float WAV stores
// them.
std::string floats(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        s += le32(raw);
    }
    return s;
}

// A padded odd-length LIST chunk before "fmt " checks that unknown chunks and their padding are
// skipped. 0x8000 reads as -1.0, 0x4000 as 0.5 and 0x7FFF as 32767/32768.
TEST(WavFile, ReadsSixteenBitAndFloatWithOtherChunksAround) {
    auto pcm = parse_wav(wav(chunk("LIST", "odd") + fmt(1, 2, 44100, 16) +
                             chunk("data", le16(0x8000) + le16(0x4000) + le16(0x7FFF) + le16(0))));
    ASSERT_TRUE(pcm.ok()) << pcm.error;
    EXPECT_EQ(pcm.value->channels, 2u);
    EXPECT_EQ(pcm.value->sample_rate, 44100u);
    EXPECT_EQ(pcm.value->interleaved, (std::vector<float>{-1.0f, 0.5f, 32767.0f / 32768.0f, 0.0f}));

    auto f32 = parse_wav(wav(fmt(3, 1, 16000, 32) + chunk("data", floats({0.25f, -0.75f}))));
    ASSERT_TRUE(f32.ok()) << f32.error;
    EXPECT_EQ(f32.value->interleaved, (std::vector<float>{0.25f, -0.75f}));

    // WAVE_FORMAT_EXTENSIBLE carries the format code at the start of its sub-format.
    std::string ext_body = le16(0xFFFE) + le16(1) + le32(8000) + le32(32000) + le16(4) + le16(32) + le16(22) +
                           le16(32) + le32(4) + le16(3) + std::string(14, '\0');
    // In the extensible body, the sub-format starts with code 3 (float) after the channel mask,
    // and its 14 zero bytes fill the rest of the 16-byte GUID.
    auto ext = parse_wav(wav(chunk("fmt ", ext_body) + chunk("data", floats({0.5f}))));
    ASSERT_TRUE(ext.ok()) << ext.error;
    EXPECT_EQ(ext.value->interleaved, std::vector<float>{0.5f});
}

TEST(WavFile, RefusesWhatItCannotRead) {
    const std::string good_data = chunk("data", le16(1) + le16(2));
    // Dropping the last byte leaves a data chunk that claims 4 bytes but holds 3.
    std::string truncated = wav(fmt(1, 1, 16000, 16) + good_data);
    truncated.resize(truncated.size() - 1);
    struct Case {
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"", "not a WAV file"},
        {"ID3\x03 this is an mp3", "not a WAV file"},
        {wav(""), "the WAV file has no format chunk"},
        {wav(fmt(1, 1, 16000, 16)), "the WAV file has no audio data"},
        {truncated, "the WAV file is truncated"},
        {wav(fmt(1, 1, 16000, 24) + good_data),
         "unsupported WAV encoding (format 1, 24 bits): only 16-bit PCM and 32-bit float are read"},
        {wav(fmt(6, 1, 8000, 8) + good_data),
         "unsupported WAV encoding (format 6, 8 bits): only 16-bit PCM and 32-bit float are read"},
        {wav(fmt(1, 0, 16000, 16) + good_data), "the WAV file has no channels"},
        {wav(fmt(1, 1, 0, 16) + good_data), "the WAV file has a sample rate of 0"},
        {wav(fmt(1, 1, 768001, 16) + good_data),
         "unsupported WAV sample rate (768001 Hz): at most 768000 Hz is read"},
        {wav(fmt(1, 1, 4000000000u, 16) + good_data),
         "unsupported WAV sample rate (4000000000 Hz): at most 768000 Hz is read"},
        {wav(chunk("fmt ", "short") + good_data), "the WAV file's format chunk is damaged"},
    };
    for (const auto& c : cases) {
        auto r = parse_wav(c.bytes);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
    }
    // A file that cannot be opened names its path in the error.
    EXPECT_EQ(read_wav_file("/nonexistent/x.wav").error, "cannot open /nonexistent/x.wav");
}

}  // namespace
}  // namespace kelvo::dictation
