/*
 * Installs the process's audio input and recogniser at start-up. The bridge recogniser is always
 * set, then either the PulseAudio input or, in a sim run, the scriptable speech facility and
 * microphone. The sim objects are published through atomics so that other threads can read them
 * through sim_microphone and sim_speech; outside sim runs both stay null.
 */
#include "dictation/audio_setup.h"

#include <atomic>
#include <cstdlib>

#include "app/log.h"
#include "dictation/capture.h"
#include "dictation/recogniser.h"
#include "speech_bridge/sim_speech.h"
#include "speech_bridge/speech_bridge.h"
#include "dictation/wav_file.h"
#include "platform/linux/pulse_audio_input.h"

namespace kelvo::dictation {
namespace {
std::atomic<platform::SimAudioInput*> sim_mic{nullptr};
std::atomic<SimSpeech*> sim_recogniser{nullptr};
}

void install_audio_input(bool sim, platform::Clock* clock) {
    set_recogniser(&bridge_recogniser());
    if (!sim) {
        // A function-local static: made on the first call and reused by any later one, never
        // deleted.
        static auto* pulse = new platform::PulseAudioInput();  // lives as long as the process
        set_audio_input(pulse);
        return;
    }
    static auto* speech = new SimSpeech();
    SimSpeech::Script script;
    script.auth_status = speech_status::not_determined;  // a run scripts it before relying on it
    speech->script(script);
    set_speech_facility(speech);
    sim_recogniser.store(speech);

    static auto* mic = new platform::SimAudioInput();
    // An unset or empty variable leaves the sim microphone without a file source.
    if (const char* path = std::getenv("KELVO_SIM_MICROPHONE"); path && *path) {
        auto wav = read_wav_file(path);
        if (wav.ok()) {
            platform::AudioFormat f;
            // The device format mirrors the file's channels and sample rate, with samples given as
            // interleaved 32-bit floats.
            f.sample_format = platform::SampleFormat::f32;
            f.format_name = "float32le";
            f.channels = wav.value->channels;
            f.sample_rate = wav.value->sample_rate;
            mic->set_device(f);
            mic->set_source(std::move(wav.value->interleaved));
        } else {
            // An unreadable file is logged, and the sim run goes on without a source.
            log::line("[rec] the sim microphone cannot play " + std::string(path) + ": " + wav.error);
        }
    }
    mic->play_in_time(clock);
    set_audio_input(mic);
    // Published only after the microphone is set up and installed, so a reader that loads it sees
    // it configured.
    sim_mic.store(mic);
}

platform::SimAudioInput* sim_microphone() { return sim_mic.load(); }
SimSpeech* sim_speech() { return sim_recogniser.load(); }

}  // namespace kelvo::dictation
