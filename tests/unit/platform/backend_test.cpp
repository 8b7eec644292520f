// Each backend is built in one place and its record, installed as the handle, reaches every
// facility; the sim backend's scriptable parts are the very objects the features use.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/handle.h"
#include "platform/backend.h"
#include "platform/sim/sim_audio_input.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_process_runner.h"
#include "platform/sim/sim_speech.h"

namespace kelvo::platform {
namespace {

// The facilities that are missing from a handle, by name.
std::vector<std::string> missing(const app::Handle& h) {
    // Every facility pointer is stored as const void* so that one loop can test each of them for
    // null.
    const std::pair<const char*, const void*> members[] = {
        {"processes", h.processes},
        {"clock", h.clock},
        {"desktop.apps", h.desktop.apps},
        {"desktop.accessibility", h.desktop.accessibility},
        {"desktop.clipboard", h.desktop.clipboard},
        {"desktop.keys", h.desktop.keys},
        {"desktop.permissions", h.desktop.permissions},
        {"desktop.share", h.desktop.share},
        {"desktop.settings", h.desktop.settings},
        {"desktop.sounds", h.desktop.sounds},
        {"desktop.login", h.desktop.login},
        {"keyring", h.keyring},
        {"audio_input", h.audio_input},
        {"speech", h.speech},
        {"notifications", h.notifications},
    };
    std::vector<std::string> out;
    for (const auto& [name, pointer] : members)
        if (!pointer) out.emplace_back(name);
    // Names appear in table order, so the test compares them with a list in that same order.
    return out;
}

TEST(Backends, EachBuilderSetsEveryFacility) {
    struct Case {
        const char* name;
        std::function<Backend()> build;
        // Facilities the builder leaves null on purpose, in the order of the table in missing().
        std::vector<std::string> missing;  // what the system really lacks
    };
    const Case cases[] = {
        {"sim", [] { return sim_backend({false, std::nullopt}); }, {}},
        {"linux", [] { return linux_backend({"Kelvo Flow", "/home/nobody", [] {}}); }, {"speech"}},
    };
    for (const auto& c : cases) {
        Backend b = c.build();
        // Builders never create the shell, so it must come out empty.
        EXPECT_FALSE(b.shell) << c.name << ": the application makes the shell";
        const auto h = app::handle_for(b);
        EXPECT_EQ(missing(h), c.missing) << c.name;
        // The handle points at the objects the backend owns, not at copies of them.
        EXPECT_EQ(h.clock, b.clock.get()) << c.name;
        EXPECT_EQ(h.audio_input, b.audio_input.get()) << c.name;
    }
}

TEST(Backends, TheSimPartsAreTheFacilitiesTheHandleReaches) {
    Backend b = sim_backend({false, std::nullopt});
    const auto h = app::handle_for(b);
    // The sim parts are typed as their concrete sim classes, so each is cast to its interface
    // before being compared with the handle's pointer.
    EXPECT_EQ(static_cast<Clock*>(b.sim.clock), h.clock);
    EXPECT_EQ(static_cast<ProcessRunner*>(b.sim.processes), h.processes);
    EXPECT_EQ(static_cast<FrontApps*>(b.sim.desktop), h.desktop.apps);
    EXPECT_EQ(static_cast<AudioInput*>(b.sim.microphone), h.audio_input);
    EXPECT_EQ(static_cast<SpeechFacility*>(b.sim.speech), h.speech);
    // Notifications are only checked for presence, since missing() already covers the handle's
    // side.
    EXPECT_TRUE(b.sim.notifications);
    // A run scripts the recogniser's authorisation before relying on it.
    EXPECT_EQ(b.sim.speech->auth_status(), speech_status::not_determined);

    // A real backend leaves every sim part null.
    Backend real = linux_backend({"Kelvo Flow", "/home/nobody", [] {}});
    EXPECT_FALSE(real.sim.clock || real.sim.processes || real.sim.desktop || real.sim.microphone || real.sim.speech ||
                 real.sim.notifications);
}

TEST(Backends, TheSimMicrophonePlaysTheSoundItWasGiven) {
    // Four interleaved samples over two channels at 22050 Hz, which is two frames.
    SoundSamples sound{{0.5f, -0.5f, 0.25f, 0.0f}, 2, 22050};
    Backend b = sim_backend({false, sound});
    std::string error;
    auto format = b.audio_input->default_input_format(error);
    ASSERT_TRUE(format) << error;
    // The microphone's format comes from the given sound, not from a default.
    EXPECT_EQ(format->channels, 2u);
    EXPECT_EQ(format->sample_rate, 22050);
    std::vector<float> got;
    auto stream = b.audio_input->build_stream(
        *format,
        [&](const AudioBuffer& buffer) {
            const auto* data = static_cast<const float*>(buffer.data);
            // buffer.count floats are appended, so the samples collect in the order the stream
            // delivers them.
            got.insert(got.end(), data, data + buffer.count);
        },
        [](const std::string&) {}, error);
    ASSERT_TRUE(stream) << error;
    // start() returns an empty result when the stream starts.
    ASSERT_FALSE(stream->start());
    b.sim.microphone->deliver(2);
    // After deliver(2), all four samples have arrived unchanged and in order.
    EXPECT_EQ(got, sound.interleaved);
    // The clock is released before the reset so the pacer is not left asleep when the stream is
    // destroyed.
    b.sim.clock->release_all();  // the stream's pacer sleeps on the sim clock
    stream.reset();
}

}  // namespace
}  // namespace kelvo::platform
