// The text the desktop shell exchanges with the page: the scripts it pastes
// into it, the addresses it serves and the ones it lets a view show.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/gtk_page_text.h"

namespace {

using namespace kelvo::platform::gtk_page_text;
using nlohmann::json;

// The answer is a call guarded by the existence of window.__kelvo_bridge; the reply is parsed and
// written out again compactly, so the spaces in the second case do not survive.
TEST(GtkPageText, AnswerScriptCarriesIdAndReplyAndRefusesWhatIsNotJson) {
    EXPECT_EQ(answer_script(json(12), R"({"ok":true})"),
              R"(window.__kelvo_bridge && window.__kelvo_bridge.answer(12, {"ok":true});)");
    EXPECT_EQ(answer_script(json(1.5), R"( {"err": "x"} )"),
              R"(window.__kelvo_bridge && window.__kelvo_bridge.answer(1.5, {"err":"x"});)");
    // The reply is pasted into the page as code: it must be JSON, and the id a number.
    EXPECT_EQ(answer_script(json(1), R"({"ok":1}); alert(1); ({)"), std::nullopt);
    // A string id is refused even though the reply is valid JSON.
    EXPECT_EQ(answer_script(json("1); alert(1); ("), R"({"ok":1})"), std::nullopt);
}

// Records reach the page with their members in the order the core wrote them.
TEST(GtkPageText, ScriptsKeepTheMemberOrderOfRecords) {
    // The keys are not in alphabetical order, so a reply rewritten through a sorted object would
    // fail this comparison.
    const std::string record = R"({"app_name":"Mail","bundle_id":"com.apple.mail","before_text":"Hi"})";
    EXPECT_EQ(answer_script(json(3), R"({"ok":)" + record + "}"),
              R"(window.__kelvo_bridge && window.__kelvo_bridge.answer(3, {"ok":)" + record + "});");
    EXPECT_EQ(event_script("voice-gesture", record),
              R"(window.__kelvo_bridge && window.__kelvo_bridge.event("voice-gesture", )" + record + ");");
}

TEST(GtkPageText, ScriptsEscapeLineAndParagraphSeparators) {
    // The literal is split so that b and c, both hex digits, are not read as part of the preceding
    // \x escape.
    const std::string separators = "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c";
    const std::string reply = json{{"ok", separators}}.dump();
    const auto answer = answer_script(json(1), reply);
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find(R"("a\u2028b\u2029c")"), std::string::npos) << *answer;

    // The separators are escaped in the event name as well as in the payload.
    const auto event = event_script(separators, json{{"text", separators}}.dump());
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, R"(window.__kelvo_bridge && window.__kelvo_bridge.event()"
                      R"("a\u2028b\u2029c", {"text":"a\u2028b\u2029c"});)");
}

TEST(GtkPageText, EventScriptQuotesTheNameAndRefusesPayloadsThatAreNotJson) {
    // The name is quoted as a JSON string: its quote is escaped and the rest is kept as given; the
    // payload is rewritten compactly like a reply.
    EXPECT_EQ(event_script(R"(odd"name</script>)", R"( {"level": 0.5} )"),
              R"(window.__kelvo_bridge && window.__kelvo_bridge.event("odd\"name</script>", {"level":0.5});)");
    // An empty payload becomes null rather than being refused.
    EXPECT_EQ(event_script("ping", ""), "window.__kelvo_bridge && window.__kelvo_bridge.event(\"ping\", null);");
    // Pasted as code, a payload that is not JSON could run anything.
    EXPECT_EQ(event_script("x", "1); alert(1); ("), std::nullopt);
    // Truncated JSON is refused like any other text that does not parse.
    EXPECT_EQ(event_script("x", "{\"a\": "), std::nullopt);
}

TEST(GtkPageText, MapsPageAddressesToAssetPaths) {
    // Only the kelvo scheme with host exactly app maps (apple shows that a prefix is not enough).
    // The query and fragment are dropped, percent escapes are decoded, and the root gives an empty
    // path. A bad or cut-off escape, or an encoded NUL, is refused.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"kelvo://app/index.html?window=main", "index.html"},
        {"kelvo://app/assets/index-abc.js", "assets/index-abc.js"},
        {"kelvo://app/assets/a%20b.css#top", "assets/a b.css"},
        {"kelvo://app/", ""},
        {"kelvo://app", ""},
        {"kelvo://app?window=pill", ""},
        {"kelvo://apple/index.html", std::nullopt},
        {"kelvo://other/index.html", std::nullopt},
        {"http://app/index.html", std::nullopt},
        {"kelvo://app/bad%zz", std::nullopt},
        {"kelvo://app/cut%2", std::nullopt},
        {"kelvo://app/nul%00byte", std::nullopt},
    };
    // The address is streamed into the failure message so a failing case names itself.
    for (const auto& [uri, expected] : cases) EXPECT_EQ(asset_path(uri), expected) << uri;
}

TEST(GtkPageText, ViewsLoadAndKeepToThePagesOwnOrigin) {
    EXPECT_EQ(page_uri("", "index.html", "pill"), "kelvo://app/index.html?window=pill");
    EXPECT_EQ(page_uri("http://localhost:1420", "index.html", "main"), "http://localhost:1420/?window=main");
    for (const char* uri : {"kelvo://app/index.html?window=main", "kelvo://app", "kelvo://app/", "about:blank"})
        EXPECT_TRUE(page_may_show("", uri)) << uri;
    for (const char* uri : {"kelvo://apple/", "https://example.com/", "http://localhost:1420/", "file:///etc/passwd"})
        EXPECT_FALSE(page_may_show("", uri)) << uri;
    EXPECT_TRUE(page_may_show("http://localhost:1420", "http://localhost:1420/?window=main"));
    // The origin is compared whole: port 14200 does not match 1420.
    EXPECT_FALSE(page_may_show("http://localhost:1420", "http://localhost:14200/"));
}

TEST(GtkPageText, RecognisesColoursAndDarkThemeNames) {
    // Exactly a hash and six hex digits of either case; three-digit forms and names are refused.
    for (const char* good : {"#121211", "#FDFBE9", "#abcdef"}) EXPECT_TRUE(is_hex_colour(good)) << good;
    for (const char* bad : {"", "#fff", "121211", "#12121", "#1212110", "#12121g", "red", "#12 211"})
        EXPECT_FALSE(is_hex_colour(bad)) << bad;

    // Dark is recognised case-insensitively after a hyphen or colon at the end of the name; a bare
    // dark, darker, or dark in the middle is not.
    for (const char* dark : {"Adwaita-dark", "Yaru-Dark", "Custom:dark", "X-DARK"})
        EXPECT_TRUE(theme_name_is_dark(dark)) << dark;
    for (const char* light : {"Adwaita", "", "dark", "Darkness", "Adwaita-darker", "Yaru-dark-blue"})
        EXPECT_FALSE(theme_name_is_dark(light)) << light;
}

}  // namespace
