/*
 * Keeps the recording and the session counter in step. Every function works inside
 * recordings().update or inspect, and shared().session_generation and recording_active change only
 * under that lock. Audio is routed by its generation tag, so buffers from a stream that outlived
 * its session land in that session's set-aside recording or nowhere. A session runs
 * begin_recording, then open_recording, then appends, and ends with either end_recording_for_stop
 * followed by take_recording, or end_recording_dropping_audio.
 */
#include "dictation/recording_buffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/shared_state.h"
#include "dictation/frame_mixer.h"
#include "dictation/resampler.h"

namespace kelvo::dictation {
namespace {

// The audio of `generation` in `b`, or null.
Recording* audio_of(Recordings& b, std::uint64_t generation) {
    // Generation 0 marks a cleared recording, so a write naming 0 must never match it.
    if (generation == 0) return nullptr;
    if (b.current.generation == generation) return &b.current;
    for (auto& r : b.set_aside)
        if (r.generation == generation) return &r;
    return nullptr;
}

// Shared by the float and int16 overloads; only the generation decides which recording grows.
template <class Sample>
void append(std::uint64_t generation, std::span<const Sample> interleaved, unsigned channels) {
    try {
        recordings().update([&](Recordings& b) {
            if (Recording* r = audio_of(b, generation)) append_frame_means(interleaved, channels, r->samples);
        });
    } catch (...) {
        // The audio layer's thread must never see an exception; the buffer is now marked broken.
    }
}

}  // namespace

Guarded<Recordings>& recordings() {
    static auto* buffer = new Guarded<Recordings>();  // outlives the detached workers
    return *buffer;
}

Recording current_recording() {
    return recordings().inspect([](const Recordings& b) { return b.current; });
}

std::uint64_t begin_recording() {
    std::uint64_t g = 0;
    recordings().update([&](Recordings& b) {
        // A stop has ended this session but not yet taken its audio, so the audio is moved to
        // set_aside, where take_recording finds it by generation. The fresh current keeps the same
        // rate.
        if (b.stopping && b.current.generation != 0) {
            b.set_aside.push_back(std::move(b.current));
            b.current = Recording{{}, b.set_aside.back().sample_rate, 0};
        }
        b.stopping = false;
        b.current.samples.clear();
        // The flag and the counter change under the buffer lock, so a reader holding the lock sees
        // them agree with current's tag.
        shared().recording_active.store(true);
        g = ++shared().session_generation;
        b.current.generation = g;
    });
    return g;
}

std::uint64_t end_recording_for_stop() {
    std::uint64_t ended = 0;
    recordings().update([&](Recordings& b) {
        // Post-increment returns the session that was running. For example, session 7 ends and the
        // counter moves to 8, while appends tagged 7 keep filling current until take_recording.
        ended = shared().session_generation++;
        shared().recording_active.store(false);
        if (b.current.generation == ended && ended != 0) b.stopping = true;
    });
    return ended;
}

std::optional<std::uint64_t> end_recording_dropping_audio(std::uint64_t generation) {
    std::optional<std::uint64_t> ended;
    recordings().update([&](Recordings& b) {
        const std::uint64_t current = shared().session_generation.load();
        // A named generation that is no longer current has already ended, so nothing changes and
        // nullopt is returned.
        if (generation != 0 && generation != current) return;
        ++shared().session_generation;
        shared().recording_active.store(false);
        ended = current;
        // Only audio tagged with the session just ended is cleared, never audio that a pending
        // stop still has to take.
        if (b.current.generation == current && !b.stopping) {
            b.current.samples.clear();
            b.current.generation = 0;
        }
    });
    return ended;
}

void recording_failed(std::uint64_t generation) {
    recordings().update([&](Recordings&) {
        // A late failure from an older session leaves a newer session's active flag alone.
        if (shared().session_generation.load() == generation) shared().recording_active.store(false);
    });
}

bool open_recording(std::uint64_t generation, std::uint32_t rate) {
    bool mine = false;
    recordings().update([&](Recordings& b) {
        // A late open from an ended session, or from one being stopped, changes neither the rate
        // nor the samples.
        if (b.current.generation != generation || b.stopping) return;
        b.current.samples.clear();
        b.current.sample_rate = rate;
        mine = true;
    });
    return mine;
}

void append_to_recording(std::uint64_t generation, std::span<const float> interleaved, unsigned channels) {
    append(generation, interleaved, channels);
}

void append_to_recording(std::uint64_t generation, std::span<const std::int16_t> interleaved, unsigned channels) {
    append(generation, interleaved, channels);
}

Recording take_recording(std::uint64_t generation) {
    Recording taken;
    taken.generation = generation;
    recordings().update([&](Recordings& b) {
        taken.sample_rate = b.current.sample_rate;
        // Generation 0 is refused in both searches, so it never takes an untagged buffer.
        if (generation != 0 && b.current.generation == generation) {
            taken.samples = std::move(b.current.samples);
            b.current.samples = {};
            b.current.generation = 0;  // late buffers of the stopped stream go nowhere
            b.stopping = false;
            return;
        }
        auto it = std::find_if(b.set_aside.begin(), b.set_aside.end(),
                               [&](const Recording& r) { return generation != 0 && r.generation == generation; });
        // Not found: the result stays empty, at the current recording's rate as set above.
        if (it == b.set_aside.end()) return;
        taken.samples = std::move(it->samples);
        taken.sample_rate = it->sample_rate;
        b.set_aside.erase(it);
    });
    return taken;
}

float recorded_seconds() {
    return recordings().inspect([](const Recordings& b) {
        const std::uint32_t rate = b.current.sample_rate == 0 ? 1 : b.current.sample_rate;
        return static_cast<float>(b.current.samples.size()) / static_cast<float>(rate);
    });
}

std::vector<float> tail_16k(float seconds) {
    std::vector<float> copy;
    std::uint32_t rate = 0;
    recordings().inspect([&](const Recordings& b) {
        const Recording& r = b.current;
        // Example: 1.5 s at 48000 Hz wants 72000 samples. With only 50000 recorded, start is 0 and
        // the whole recording is copied.
        const double wanted = std::floor(static_cast<double>(seconds) * r.sample_rate);
        std::size_t n = 0;
        // Very large requests are clamped before the cast to size_t, which could not hold them.
        if (wanted >= static_cast<double>(std::numeric_limits<std::size_t>::max())) n = r.samples.size();
        else if (wanted > 0) n = static_cast<std::size_t>(wanted);  // NaN and negatives take nothing
        const std::size_t start = n >= r.samples.size() ? 0 : r.samples.size() - n;
        copy.assign(r.samples.begin() + static_cast<std::ptrdiff_t>(start), r.samples.end());
        rate = r.sample_rate;
        return 0;
    });
    // Conversion runs after inspect returns, so the lock is held only while copying, not while
    // resampling.
    return convert_to_16k(copy, rate);
}

}  // namespace kelvo::dictation
