// The updater's pure rules: versions, the manifest and its addresses, and which archive
// entries may be written.
#include <gtest/gtest.h>

#include "platform/update/manifest.h"
#include "platform/update/semver.h"
#include "platform/update/tar_entry.h"

namespace kelvo {
namespace {

// Each pair is checked in both orders. The sign of compare_semver(a, b) must equal the expected
// sign, and compare_semver(b, a) must give its opposite, so only the sign of the result is fixed,
// not its size.
TEST(UpdateVersions, CompareBySemanticPrecedence) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Beyond the commented rows: a pre-release list that is a prefix of a longer one comes first
    // (alpha before alpha.1), numeric identifiers compare as numbers (beta.2 before beta.11), and
    // word identifiers compare as text (rc after beta).
    const Case cases[] = {
        {"1.3.7", "1.3.7", 0},
        {"1.3.7", "1.3.8", -1},
        {"1.10.0", "1.9.9", 1},      // numbers, not text
        {"2.0.0", "10.0.0", -1},
        {"1.4.0-beta.1", "1.4.0", -1},  // a pre-release comes before its release
        {"1.4.0-alpha", "1.4.0-alpha.1", -1},
        {"1.4.0-alpha.1", "1.4.0-alpha.beta", -1},  // numbers before words
        {"1.4.0-beta.2", "1.4.0-beta.11", -1},
        {"1.4.0-rc.1", "1.4.0-beta.11", 1},
        {"1.4.0+build.5", "1.4.0", 0},  // build data does not count
    };
    for (const auto& c : cases) {
        auto a = update::parse_semver(c.a), b = update::parse_semver(c.b);
        // ASSERT ends the test at once if either side fails to parse, since both optionals are
        // dereferenced right after.
        ASSERT_TRUE(a && b) << c.a << " / " << c.b;
        const int got = update::compare_semver(*a, *b);
        // (got > 0) - (got < 0) folds any int to -1, 0 or 1; a result of -7 gives 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(-((got > 0) - (got < 0)), [&] { int r = update::compare_semver(*b, *a); return (r > 0) - (r < 0); }());
    }
}

// Refused shapes: fewer or more than three fields, a leading "v" or sign, a leading zero in a
// numeric field or in a numeric pre-release identifier, an empty pre-release or build part,
// surrounding spaces, a letter in place of a number, and a major number above the 64-bit unsigned
// range.
TEST(UpdateVersions, BadTextIsNoVersion) {
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-beta..1",
                            "1.2.3-01", "1.2.3+", " 1.2.3", "1.2.3 ", "1.2.x", "-1.2.3", "99999999999999999999.0.0"})
        EXPECT_FALSE(update::parse_semver(bad)) << '"' << bad << '"';
    // A 300-character run of digits with no dots must also come back empty.
    EXPECT_FALSE(update::parse_semver(std::string(300, '1')));
}

TEST(UpdateAddresses, HttpsOrLoopbackHttpOnly) {
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://kelvoflow.app/kelvoflow/linux/latest.json", true},
        {"https://kelvoflow.app:8443/a?b=c", true},
        {"http://127.0.0.1:4000/latest.json", true},
        {"http://localhost/latest.json", true},
        {"http://kelvoflow.app/latest.json", false},
        {"http://127.0.0.1.evil.example/latest.json", false},
        {"ftp://kelvoflow.app/a.tar.gz", false},
        {"file:///etc/passwd", false},
        {"https://user@kelvoflow.app/a", false},
        {"https://127.0.0.1@evil.example/a", false},
        {"https://:443/a", false},
        {"https://kelvoflow.app:0/a", false},
        {"https://kelvo flow.app/a", false},
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(update::address_problem(c.url).empty(), c.accepted) << c.url;
    EXPECT_TRUE(update::looks_like_url("ftp://x"));
    for (const char* not_url : {"", "kelvoflow.app/latest.json", "://x", "https://", "1http://x", "https:// x"})
        EXPECT_FALSE(update::looks_like_url(not_url)) << not_url;
}

// Two targets sit under "platforms", so parse_manifest must pick the entry by the target it is
// given.
constexpr const char* good_manifest = R"({"version":"1.4.0","notes":"Faster.","pub_date":"2026-12-01T10:00:00Z",
  "platforms":{"linux-x86_64":{"url":"https://kelvoflow.app/k-1.4.0.tar.gz","signature":"c2ln"},
               "darwin-aarch64":{"url":"https://kelvoflow.app/k.app.tar.gz","signature":"x"}}})";

// parse_manifest returns a variant. On success it holds a ReleaseEntry that joins the top-level
// version, notes and pub_date with the target's url and signature; otherwise it holds a string
// saying why the manifest is unusable.
TEST(UpdateManifest, ReadsTheEntryOfTheTarget) {
    auto parsed = update::parse_manifest(good_manifest, "linux-x86_64");
    // The text after << is built only when the assertion fails, so std::get<std::string> there
    // reads the reason and is never reached on success.
    ASSERT_TRUE(std::holds_alternative<update::ReleaseEntry>(parsed)) << std::get<std::string>(parsed);
    const auto& r = std::get<update::ReleaseEntry>(parsed);
    EXPECT_EQ(r.version, "1.4.0");
    EXPECT_EQ(r.notes, "Faster.");
    EXPECT_EQ(r.pub_date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(r.url, "https://kelvoflow.app/k-1.4.0.tar.gz");
    EXPECT_EQ(r.signature, "c2ln");
}

// Each body must fail, and its reason must contain the fragment rather than equal it. A version
// that is not a string counts as none, and a url that breaks the address rules is refused. The
// last body nests ten thousand arrays and must be turned away with a depth message.
TEST(UpdateManifest, UnusableManifestsSayWhy) {
    struct Case {
        std::string body;
        const char* why;
    };
    const Case cases[] = {
        {"<html>not found</html>", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"platforms":{}})", "no version"},
        {R"({"version":7,"platforms":{}})", "no version"},
        {R"({"version":"1.4.0"})", "no platforms"},
        {R"({"version":"1.4.0","platforms":{"darwin-aarch64":{"url":"https://a/b","signature":"s"}}})", "no entry for linux-x86_64"},
        {R"({"version":"1.4.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "no url"},
        {R"({"version":"1.4.0","platforms":{"linux-x86_64":{"url":"https://a/b"}}})", "no signature"},
        {R"({"version":"1.4.0","platforms":{"linux-x86_64":{"url":"ftp://a/b","signature":"s"}}})", "refused"},
        {R"({"version":"1.4.0","platforms":{"linux-x86_64":{"url":"http://example.com/b","signature":"s"}}})", "refused"},
        {std::string(10000, '[') + std::string(10000, ']'), "nested too deeply"},
    };
    for (const auto& c : cases) {
        auto parsed = update::parse_manifest(c.body, "linux-x86_64");
        // substr keeps the ten-thousand-character body out of the failure message.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.body.substr(0, 80);
        EXPECT_NE(std::get<std::string>(parsed).find(c.why), std::string::npos) << std::get<std::string>(parsed);
    }
}

// clean_entry_path drops "./", doubled slashes and a trailing slash. "./" cleans to the empty
// path, the folder itself, yet an empty entry is refused. Every row with a ".." component is
// refused, even "bin/..", which would end at the folder's top.
TEST(UpdateArchiveEntries, PathsStayInsideTheFolder) {
    struct Case {
        const char* raw;
        const char* clean;  // null: refused
    };
    const Case cases[] = {
        {"bin/kelvo-flow", "bin/kelvo-flow"},
        {"./bin//kelvo-flow", "bin/kelvo-flow"},
        {"lib/kelvo-flow/", "lib/kelvo-flow"},
        {"./", ""},
        {"/etc/passwd", nullptr},
        {"../outside", nullptr},
        {"bin/../../outside", nullptr},
        {"bin/..", nullptr},
        {"", nullptr},
    };
    // For a refused row only the problem is checked; the path is not looked at.
    for (const auto& c : cases) {
        auto e = update::clean_entry_path(c.raw);
        if (c.clean) {
            EXPECT_TRUE(e.problem.empty()) << c.raw << ": " << e.problem;
            EXPECT_EQ(e.path, c.clean) << c.raw;
        } else {
            EXPECT_FALSE(e.problem.empty()) << c.raw;
        }
    }
}

// The target is read from the folder holding the link. From lib/kelvo-flow, "../.." climbs to the
// top and is accepted, while "../../.." goes one level above and is refused. From bin, "../../etc"
// leaves the folder at its second "..". A ".." after a named component is refused too, as in
// "a/../../..".
TEST(UpdateArchiveEntries, LinksMayNotLeadOut) {
    struct Case {
        const char* at;
        const char* target;
        bool accepted;
    };
    const Case cases[] = {
        {"bin/kelvo", "kelvo-flow", true},
        {"lib/kelvo-flow/current", "../../bin/kelvo-flow", true},
        {"lib/kelvo-flow/root", "../..", true},
        {"lib/kelvo-flow/out", "../../..", false},
        {"bin/out", "../../etc", false},
        {"bin/abs", "/usr/bin/env", false},
        {"bin/sneaky", "a/../../..", false},
        {"bin/through", "l/..", false},  // "l" may itself be a link to the folder's top
        {"bin/empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(update::link_target_problem(c.at, c.target).empty(), c.accepted) << c.at << " -> " << c.target;
}

}  // namespace
}  // namespace kelvo
