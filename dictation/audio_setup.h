#pragma once
// Chooses the process's microphone and recogniser. Linux: PulseAudio, and no on-device recogniser
// (the bridge reports "restricted"). With --sim: the scriptable microphone, which plays the WAV
// file named by KELVO_SIM_MICROPHONE (nothing when unset) in real time or what the /sim control's
// "microphone" op gives it, and the scriptable recogniser, not yet authorised.
#include "platform/clock.h"
#include "platform/sim/sim_audio_input.h"
#include "speech_bridge/sim_speech.h"

namespace kelvo::dictation {

void install_audio_input(bool sim, platform::Clock* clock);

// The sim microphone and recogniser of a --sim run; null otherwise.
platform::SimAudioInput* sim_microphone();
SimSpeech* sim_speech();

}  // namespace kelvo::dictation
