// The recogniser bridge's C interface over the scriptable recogniser: locales, buffers, hints,
// the session slot, the final text and its failures, and the core's side of it.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dictation/recogniser.h"
#include "platform/sim/sim_speech.h"
#include "platform/sim/sim_speech_control.h"
#include "speech_bridge/speech_bridge.h"
#include "tests/unit/test_support.h"

namespace kelvo::dictation {
namespace {

using nlohmann::json;
using platform::SimSpeech;
using platform::script_sim_speech;

// Each test gets a fresh sim installed as the bridge's speech backend. TearDown cancels any open
// session before the backend is removed, so no session is left pointing at a sim that is about to
// be destroyed.
class SpeechBridge : public ::testing::Test {
protected:
    void SetUp() override { test::use_speech(&sim); }
    void TearDown() override {
        kelvo_speech_cancel();
        test::use_speech(nullptr);
    }

    // Reads the partial text through a buffer one byte larger than the capacity it reports, filled
    // with '#'. The byte at index n must be the NUL the bridge wrote: a leftover '#' there fails
    // the check. Only the first n bytes are returned.
    std::string partial(int32_t capacity = 64) {
        std::string buffer(static_cast<std::size_t>(capacity) + 1, '#');
        const int32_t n = kelvo_speech_partial(buffer.data(), capacity);
        EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
        return buffer.substr(0, static_cast<std::size_t>(n));
    }

    SimSpeech sim;
};

// The answer is the first candidate that the scripted device offers. An English user's own locale
// leads the list, so en_NZ gets en-NZ before en-GB. A German user's list starts at en-GB. en_US
// with only en-AU on the device falls through to en-AU. fr_FR has no English on the device, so the
// answer is "" with length 0.
TEST_F(SpeechBridge, EnglishLocaleIsTheFirstCandidateRecognisedOnTheDevice) {
    struct Case {
        const char* user;
        std::set<std::string> on_device;
        std::string expected;
    };
    const Case cases[] = {
        {"en_GB", {"en-GB", "en-US"}, "en-GB"},
        {"en_NZ", {"en-NZ", "en-GB"}, "en-NZ"},  // the user's own English comes first
        {"de_DE", {"de-DE", "en-GB"}, "en-GB"},  // another language starts the list at en-GB
        {"en_US", {"en-AU"}, "en-AU"},
        {"fr_FR", {"fr-FR"}, ""},
    };
    for (const auto& c : cases) {
        SimSpeech::Script s;
        s.user_locale = c.user;
        s.on_device = c.on_device;
        sim.script(s);
        char buffer[32];
        // The return value is the number of characters written, without the terminator, so it must
        // equal the expected string's size.
        const int32_t n = kelvo_speech_english_locale(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), c.expected) << c.user;
        EXPECT_EQ(n, static_cast<int32_t>(c.expected.size()));
    }
    // The candidate list itself: a non-English user still gets en-GB first, and an Irish English
    // user gets nine candidates.
    EXPECT_EQ(english_locale_candidates("de_DE").front(), "en-GB");
    EXPECT_EQ(english_locale_candidates("en_IE").size(), 9u);
}

// The unknown status 7 is read as 1, which the test name calls denied. With no backend at all the
// status is 2, which it calls restricted. Without a backend, start is refused and the locale query
// writes an empty string and returns 0.
TEST_F(SpeechBridge, StatusIsRestrictedWithoutARecogniserAndUnknownCodesReadAsDenied) {
    SimSpeech::Script s;
    s.auth_status = 7;
    sim.script(s);
    EXPECT_EQ(kelvo_speech_auth_status(), 1);
    test::use_speech(nullptr);
    EXPECT_EQ(kelvo_speech_auth_status(), 2);
    EXPECT_FALSE(kelvo_speech_start("en-GB", ""));
    // Prefilled with 'x' so that an empty result shows the bridge wrote the terminator rather than
    // leaving the buffer alone.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(kelvo_speech_english_locale(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

// Only status 3 with an on-device locale and a task that starts gives a session. Statuses 0 and 1
// fail, en-ZA fails even when authorised because the default script does not offer it on the
// device, and a task that will not start fails too.
TEST_F(SpeechBridge, StartNeedsAuthorisationAnOnDeviceLocaleAndATask) {
    struct Case {
        int status;
        const char* locale;
        bool task_starts;
        bool started;
    };
    const Case cases[] = {
        {3, "en-GB", true, true}, {0, "en-GB", true, false}, {1, "en-GB", true, false},
        {3, "en-ZA", true, false}, {3, "en-GB", false, false},
    };
    for (const auto& c : cases) {
        SimSpeech::Script s;
        s.auth_status = c.status;
        s.task_starts = c.task_starts;
        sim.script(s);
        EXPECT_EQ(kelvo_speech_start(c.locale, ""), c.started) << c.status << " " << c.locale;
        // Cancelled after each case so that the next case starts with an empty session slot.
        kelvo_speech_cancel();
    }
    // A null locale with null hints is refused rather than dereferenced.
    EXPECT_FALSE(kelvo_speech_start(nullptr, nullptr));
}

// Blank lines are dropped, leaving "first" plus w0..w149, which is 151 strings. The list is cut to
// 100: "first" and w0..w98 (1 + 99), so the last one kept is w98.
TEST_F(SpeechBridge, HintsBecomeAtMostAHundredNonEmptyContextualStrings) {
    std::string hints = "\n\nfirst\n\n";
    for (int i = 0; i < 150; ++i) hints += "w" + std::to_string(i) + "\n";
    ASSERT_TRUE(kelvo_speech_start("en-GB", hints.c_str()));
    const auto seen = sim.seen().contextual_strings;
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.front(), "first");
    EXPECT_EQ(seen.back(), "w98");
    EXPECT_TRUE(contextual_strings("").empty());
    EXPECT_EQ(contextual_strings("a\n\nb"), (std::vector<std::string>{"a", "b"}));
}

// The session slot holds one session: the second start cancels the first, giving 2 tasks started
// and 1 cancelled.
TEST_F(SpeechBridge, StartingAgainCancelsTheOpenSession) {
    ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
    ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
    EXPECT_EQ(sim.seen().tasks_started, 2);
    EXPECT_EQ(sim.seen().tasks_cancelled, 1);
}

// Two starts that overlap (the second runs between the first's cancel and its store): the one
// already in the slot is cancelled, never overwritten and left running.
TEST_F(SpeechBridge, AStartThatOverlapsAnotherCancelsItInsteadOfOverwritingIt) {
    // The callback starts a second session while the first start is still inside its task start.
    // The nested flag limits this to one level, so the inner start does not recurse.
    bool nested = false;
    bool nested_started = false;
    sim.on_task_start([&] {
        if (nested) return;
        nested = true;
        nested_started = kelvo_speech_start("en-GB", "");
    });
    // After the overlap only one session remains in the slot (1 cancelled of 2 started). The final
    // cancel raises the count to 2, which shows the survivor really was in the slot and was not
    // left running unowned.
    ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
    sim.on_task_start(nullptr);
    EXPECT_TRUE(nested_started);
    EXPECT_EQ(sim.seen().tasks_started, 2);
    EXPECT_EQ(sim.seen().tasks_cancelled, 1);
    kelvo_speech_cancel();
    EXPECT_EQ(sim.seen().tasks_cancelled, 2);
}

// A capacity c copies at most c - 1 bytes plus the terminator. Capacity 12 fits "hello world" (11
// bytes), 6 truncates to "hello" (5), and 1 leaves only the terminator.
TEST_F(SpeechBridge, PartialTextFitsTheBufferLessOne) {
    EXPECT_EQ(partial(), "");  // no session
    SimSpeech::Script s;
    s.partials = {"hello world"};
    sim.script(s);
    ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
    const float x[2] = {0.1f, 0.2f};
    // Audio is appended before any partial is read; the scripted partial is expected only after
    // this call.
    kelvo_speech_append(x, 2, 48000);
    struct Case {
        int32_t capacity;
        std::string text;
    };
    for (const auto& c : {Case{64, "hello world"}, Case{12, "hello world"}, Case{6, "hello"}, Case{1, ""}})
        EXPECT_EQ(partial(c.capacity), c.text) << c.capacity;
    char untouched[2] = {'#', '#'};
    // Zero capacity returns 0 and writes nothing, not even a terminator. A null buffer also
    // returns 0.
    EXPECT_EQ(kelvo_speech_partial(untouched, 0), 0);
    EXPECT_EQ(untouched[0], '#');
    EXPECT_EQ(kelvo_speech_partial(nullptr, 16), 0);
}

// Only calls with an open session, a positive count, a non-zero rate and a non-null pointer count.
// That gives 4 + 2 + 4 = 10 samples. The rate is recorded each time it changes, so the 48000 calls
// record one entry and 44100 a second.
TEST_F(SpeechBridge, AppendIgnoresEmptyCallsAndSwitchesFormatWithTheRate) {
    const float x[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    kelvo_speech_append(x, 4, 48000);  // no session: nothing
    ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
    kelvo_speech_append(x, 4, 48000);
    kelvo_speech_append(x, 2, 48000);
    kelvo_speech_append(x, 0, 48000);
    kelvo_speech_append(x, -3, 48000);
    kelvo_speech_append(x, 4, 0);
    kelvo_speech_append(nullptr, 4, 48000);
    kelvo_speech_append(x, 4, 44100);
    EXPECT_EQ(sim.seen().samples, 10u);
    EXPECT_EQ(sim.seen().rates, (std::vector<double>{48000, 44100}));
}

// finish returns the final text's length or -1, and always empties the slot. A failure must end
// the wait at once even with a 600000 ms time-out. A time-out of 0 with no final returns -1
// immediately.
TEST_F(SpeechBridge, FinishAnswersTheFinalTextOrMinusOneAndClosesTheSession) {
    struct Case {
        const char* name;
        std::optional<std::string> final_text;
        bool error;
        int32_t timeout_ms;
        int32_t answer;
    };
    const Case cases[] = {
        {"final at once", "Hello there.", false, 3000, 12},
        {"empty final", "", false, 3000, 0},
        {"error: at once, not after the time-out", std::nullopt, true, 600000, -1},
        {"no final within the time-out", std::nullopt, false, 0, -1},
    };
    char buffer[64];
    // With no session, finish answers -1 without waiting.
    EXPECT_EQ(kelvo_speech_finish(0, buffer, sizeof buffer), -1);  // no session
    for (const auto& c : cases) {
        SimSpeech::Script s;
        s.final_text = c.final_text;
        s.error_at_end = c.error;
        sim.script(s);
        ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
        // Refilled with "stale" each round, so a successful answer must really overwrite the
        // buffer.
        std::strcpy(buffer, "stale");
        EXPECT_EQ(kelvo_speech_finish(c.timeout_ms, buffer, sizeof buffer), c.answer) << c.name;
        if (c.answer >= 0) {
            EXPECT_EQ(std::string(buffer), *c.final_text) << c.name;
        }
        // A second finish answers -1, which proves the first one closed the session.
        EXPECT_EQ(kelvo_speech_finish(0, buffer, sizeof buffer), -1) << c.name << ": the slot is empty";
    }
}

// The final arrives 30 ms late; the 60000 ms wait ends when it comes, and 5 is the length of
// "later".
TEST_F(SpeechBridge, ALateFinalArrivesWithinTheWait) {
    SimSpeech::Script s;
    s.final_text = "later";
    s.final_delay = std::chrono::milliseconds(30);
    sim.script(s);
    ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
    char buffer[16];
    EXPECT_EQ(kelvo_speech_finish(60000, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "later");
}

// A result delivered after cancel must not reach the partial text. Cancelling again and ending
// audio with no session open must do nothing.
TEST_F(SpeechBridge, ResultsForACancelledSessionAreDropped) {
    ASSERT_TRUE(kelvo_speech_start("en-GB", ""));
    kelvo_speech_cancel();
    sim.deliver({std::string("too late"), true, false});  // the handler holds the session weakly
    EXPECT_EQ(partial(), "");
    kelvo_speech_cancel();  // nothing open: harmless
    kelvo_speech_end_audio();
}

// This goes through the core's Recogniser rather than the C calls. The valid two-byte é passes
// through, while the stray byte \xFF becomes U+FFFD (EF BF BD). The 20000-byte final is cut to
// 16383 bytes: a 16384-byte buffer less one byte for the terminator.
TEST_F(SpeechBridge, TheCoreReadsThroughSixteenKilobyteBuffersAndRepairsTheText) {
    SimSpeech::Script s;
    s.partials = {"caf\xC3\xA9 \xFF!"};
    s.final_text = std::string(20000, 'a');
    sim.script(s);
    Recogniser& r = bridge_recogniser();
    // The default script's device answers en-GB.
    EXPECT_EQ(r.english_locale(), "en-GB");
    ASSERT_TRUE(r.start("en-GB", "one\ntwo"));
    const float x[1] = {0.5f};
    r.append(x, 16000);
    EXPECT_EQ(r.partial(), "caf\xC3\xA9 \xEF\xBF\xBD!");
    auto text = r.finish(3000);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 16383u);
    // finish closed the session, so a second finish yields no text.
    EXPECT_FALSE(r.finish(0));
}

// Each bad request is refused whole with a "bad_request: " prefix, including a valid status paired
// with a bad fail value. The state read back afterwards equals the state before, so no part of a
// refused request is applied.
TEST(SimSpeechOp, BadRequestsChangeNothing) {
    SimSpeech speech;
    const auto before = script_sim_speech(&speech, json::object());
    ASSERT_TRUE(before.ok);
    const char* bad[] = {
        R"({"status": 4})",           R"({"status": "authorised"})", R"({"status": 1.5})",
        R"({"user_locale": 7})",      R"({"on_device": "en-GB"})",   R"({"on_device": ["en-GB", 1]})",
        R"({"task_starts": "no"})",   R"({"partials": [null]})",     R"({"final": 3})",
        R"({"final_delay_ms": -1})",  R"({"fail": 1, "status": 0})",
    };
    for (const char* text : bad) {
        auto a = script_sim_speech(&speech, json::parse(text));
        EXPECT_FALSE(a.ok) << text;
        // rfind at position 0 is a prefix test: it returns 0 only if the error begins with
        // "bad_request: ".
        EXPECT_EQ(a.error.rfind("bad_request: ", 0), 0u) << a.error;
    }
    // An empty object changes nothing and reads back the current state, so it serves as a
    // snapshot.
    EXPECT_EQ(script_sim_speech(&speech, json::object()).value, before.value);
    // A null sim is refused.
    EXPECT_FALSE(script_sim_speech(nullptr, json::object()).ok);
}

// This test has no fixture, so it installs and removes the backend itself.
TEST(SimSpeechOp, AScriptIsWhatTheBridgeAnswers) {
    SimSpeech speech;
    test::use_speech(&speech);
    auto a = script_sim_speech(&speech, {{"status", 3},
                                         {"user_locale", "en_US"},
                                         {"on_device", {"en-US"}},
                                         {"partials", {"hel", "hello"}},
                                         {"final", "Hello."},
                                         {"final_delay_ms", 20}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value["script"]["user_locale"], "en_US");
    EXPECT_EQ(a.value["script"]["final_delay_ms"], 20);
    char buffer[32];
    // "en-US" is 5 characters.
    ASSERT_EQ(kelvo_speech_english_locale(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "en-US");
    ASSERT_TRUE(kelvo_speech_start("en-US", "Kelvo\nTessaro"));
    const float x[3] = {0.1f, 0.2f, 0.3f};
    kelvo_speech_append(x, 3, 16000);
    // The first scripted partial, "hel", is what is read, giving 3 characters.
    ASSERT_EQ(kelvo_speech_partial(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "hel");
    // "Hello." is 6 characters; it arrives after the scripted 20 ms delay.
    ASSERT_EQ(kelvo_speech_finish(60000, buffer, sizeof buffer), 6);  // the late answer comes
    EXPECT_STREQ(buffer, "Hello.");
    // Reading with an empty object also returns the counters of what the sim was asked to do.
    const auto seen = script_sim_speech(&speech, json::object()).value["seen"];
    EXPECT_EQ(seen["tasks_started"], 1);
    EXPECT_EQ(seen["samples"], 3);
    EXPECT_EQ(seen["contextual_strings"], json({"Kelvo", "Tessaro"}));

    // No final result ever, or a failure: the bridge answers -1.
    for (const json& change : {json{{"final", nullptr}}, json{{"final", "x"}, {"fail", true}}}) {
        ASSERT_TRUE(script_sim_speech(&speech, change).ok);
        ASSERT_TRUE(kelvo_speech_start("en-US", ""));
        EXPECT_EQ(kelvo_speech_finish(0, buffer, sizeof buffer), -1) << change.dump();
    }
    // Not authorised: nothing starts.
    ASSERT_TRUE(script_sim_speech(&speech, {{"status", 0}}).ok);
    EXPECT_EQ(kelvo_speech_auth_status(), 0);
    EXPECT_FALSE(kelvo_speech_start("en-US", ""));
    test::use_speech(nullptr);
}

}  // namespace
}  // namespace kelvo::dictation
