#include "dictation/transcribe_file.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "dictation/frame_mixer.h"
#include "dictation/peak_normaliser.h"
#include "dictation/resampler.h"
#include "dictation/session.h"
#include "dictation/whisper_engine.h"

namespace kelvo::dictation {

namespace {

// From the mono mix on: the checks, 16 kHz, normalising, the decode. `mono` is released before
// the model is loaded.
Outcome<std::string> transcribe_mono(std::vector<float> mono, std::uint32_t sample_rate,
                                     const std::optional<std::string>& prompt,
                                     const std::optional<std::string>& language) {
    using R = Outcome<std::string>;
    if (mono.empty()) return R::failure("MIC_SILENT");
    const double secs = static_cast<double>(mono.size()) / (sample_rate == 0 ? 1 : sample_rate);
    if (secs < 0.05) return R::success("");
    if (std::all_of(mono.begin(), mono.end(), [](float x) { return x == 0.0f; })) return R::failure("MIC_SILENT");
    auto samples = convert_to_16k(mono, sample_rate);
    mono = {};
    normalise_peak(samples);
    auto engine = EngineLock::wait();
    if (auto error = engine.ensure_loaded()) return R::failure(*error);
    auto result = engine.transcribe(samples, prompt ? *prompt : default_final_prompt, language, /*quick=*/false);
    if (!result.ok()) return R::failure(result.error);
    return R::success(std::move(result.value->text));
}

}  // namespace

Outcome<std::string> transcribe_audio(const WavAudio& audio, const std::optional<std::string>& prompt,
                                      const std::optional<std::string>& language) {
    std::vector<float> mono;
    append_frame_means(audio.interleaved, audio.channels, mono);
    return transcribe_mono(std::move(mono), audio.sample_rate, prompt, language);
}

int run_transcribe(const std::string& file, const std::optional<std::string>& prompt) {
    auto audio = read_wav_file(file);
    if (!audio.ok()) {
        std::fprintf(stderr, "%s\n", audio.error.c_str());
        return 1;
    }
    // The process log writes to standard output: send it to standard error for this run, so that
    // standard output carries the transcript alone.
    std::fflush(stdout);
    const int transcript_fd = ::dup(STDOUT_FILENO);
    if (transcript_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fputs("cannot set up standard output\n", stderr);
        return 1;
    }
    // The file's samples are not kept through the decode: the mix is all it needs.
    std::vector<float> mono;
    append_frame_means(audio.value->interleaved, audio.value->channels, mono);
    const auto sample_rate = audio.value->sample_rate;
    audio = {};
    auto text = transcribe_mono(std::move(mono), sample_rate, prompt, std::nullopt);
    std::fflush(stdout);
    ::dup2(transcript_fd, STDOUT_FILENO);
    ::close(transcript_fd);
    if (!text.ok()) {
        std::fprintf(stderr, "%s\n", text.error.c_str());
        return 1;
    }
    std::fwrite(text.value->data(), 1, text.value->size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace kelvo::dictation
