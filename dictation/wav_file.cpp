/*
 * Decodes a RIFF/WAVE byte image into interleaved float samples. A chunk walk collects the format
 * fields and the data chunk, then the encoding, channel count and rate are checked before any
 * sample is converted. read_wav_file reads the whole file into memory and hands it to parse_wav;
 * every refusal comes back as an error text.
 */
#include "dictation/wav_file.h"

#include <cstring>
#include <fstream>
#include <optional>

#include "dictation/frame_mixer.h"

namespace kelvo::dictation {
namespace {

// Little-endian reads; callers keep at + 4 (or at + 2 for u16) within the view.
std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

constexpr std::uint16_t format_pcm = 1, format_float = 3, format_extensible = 0xFFFE;

}  // namespace

Outcome<WavAudio> parse_wav(std::string_view b) {
    using R = Outcome<WavAudio>;
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return R::failure("not a WAV file");
    std::optional<std::uint16_t> format;
    std::uint16_t channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::optional<std::string_view> data;
    // Walks the chunks from byte 12; when fmt or data appears twice, the last one seen wins, and
    // other chunks are skipped by their size.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const auto id = b.substr(at, 4);
        // Kept 64-bit, so body + size is compared without wrapping.
        const std::uint64_t size = u32(b, at + 4);
        const std::size_t body = at + 8;
        if (id == "data") {
            // A truncated data chunk is refused rather than read short.
            if (body + size > b.size()) return R::failure("the WAV file is truncated");
            data = b.substr(body, static_cast<std::size_t>(size));
        } else if (id == "fmt ") {
            if (size < 16 || body + size > b.size()) return R::failure("the WAV file's format chunk is damaged");
            format = u16(b, body);
            channels = u16(b, body + 2);
            rate = u32(b, body + 4);
            bits = u16(b, body + 14);
            if (*format == format_extensible) {
                if (size < 40) return R::failure("the WAV file's format chunk is damaged");
                format = u16(b, body + 24);  // the sub-format GUID starts with the format code
            }
        }
        // A non-data chunk that runs past the end stops the walk instead of failing it, so
        // trailing junk is accepted as long as fmt and data were found.
        if (body + size > b.size()) break;
        // For example, a chunk at 40 with size 5 has its body at 48, and the next chunk starts at
        // 54.
        at = body + static_cast<std::size_t>(size) + (size & 1);  // chunks are padded to even sizes
    }
    if (!format) return R::failure("the WAV file has no format chunk");
    if (!data) return R::failure("the WAV file has no audio data");
    const bool pcm16 = *format == format_pcm && bits == 16;
    const bool float32 = *format == format_float && bits == 32;
    if (!pcm16 && !float32)
        return R::failure("unsupported WAV encoding (format " + std::to_string(*format) + ", " + std::to_string(bits) +
                          " bits): only 16-bit PCM and 32-bit float are read");
    if (channels == 0) return R::failure("the WAV file has no channels");
    if (rate == 0) return R::failure("the WAV file has a sample rate of 0");
    // The converter's kernel grows with the rate: a made-up rate of millions would ask for gigabytes.
    if (rate > highest_wav_rate)
        return R::failure("unsupported WAV sample rate (" + std::to_string(rate) + " Hz): at most " +
                          std::to_string(highest_wav_rate) + " Hz is read");
    WavAudio audio;
    audio.channels = channels;
    audio.sample_rate = rate;
    const std::size_t width = bits / 8;
    // A trailing partial sample is dropped: 7 bytes of 16-bit data give 3 samples. The count is
    // not rounded to whole frames.
    const std::size_t count = data->size() / width;
    audio.interleaved.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (pcm16) {
            audio.interleaved[i] = int16_to_float(static_cast<std::int16_t>(u16(*data, i * 2)));
        } else {
            // The four bytes are put together little-endian and their bit pattern is copied into
            // the float, with no numeric conversion.
            const std::uint32_t raw = u32(*data, i * 4);
            std::memcpy(&audio.interleaved[i], &raw, 4);
        }
    }
    return R::success(std::move(audio));
}

Outcome<WavAudio> read_wav_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Outcome<WavAudio>::failure("cannot open " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() flags a read error; reaching the end of the file alone is not one.
    if (in.bad()) return Outcome<WavAudio>::failure("cannot read " + path);
    return parse_wav(bytes);
}

}  // namespace kelvo::dictation
