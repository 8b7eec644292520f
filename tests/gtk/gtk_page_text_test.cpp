// The text the desktop shell exchanges with the page: what it accepts from
// the page, and the scripts it pastes back into it.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/gtk_shell.h"

namespace {

using namespace kelvo::platform::gtk_page_text;
using nlohmann::json;

struct CallCase {
    const char* message;
    std::optional<json> id;  // expected id (null: none)
    const char* error;       // expected error ("" when the call is usable)
    const char* cmd;
    json args;
};

TEST(GtkPageText, ParsesPageCallsAndNamesWhatIsWrong) {
    const CallCase cases[] = {
        {R"({"id": 7, "cmd": "debug_log", "args": {"message": "hi"}})", json(7), "", "debug_log",
         json{{"message", "hi"}}},
        {R"({"id": 8, "cmd": "get_settings"})", json(8), "", "get_settings", json::object()},
        {R"({"id": 9, "cmd": "get_settings", "args": null})", json(9), "", "get_settings", json::object()},
        {R"({"id": 1.5, "cmd": "x"})", json(1.5), "", "x", json::object()},
        // Bad, but answerable: the id is there.
        {R"({"id": 3})", json(3), "bad_request: cmd must be a non-empty string", "", json::object()},
        {R"({"id": 3, "cmd": ""})", json(3), "bad_request: cmd must be a non-empty string", "", json::object()},
        {R"({"id": 3, "cmd": 12})", json(3), "bad_request: cmd must be a non-empty string", "", json::object()},
        {R"({"id": 4, "cmd": "x", "args": [1]})", json(4), "bad_request: args must be an object", "x",
         json::object()},
        {R"({"id": 4, "cmd": "x", "args": "a"})", json(4), "bad_request: args must be an object", "x",
         json::object()},
        // Not answerable: dropped by the shell.
        {R"({"cmd": "x"})", std::nullopt, "bad_request: id must be a number", "x", json::object()},
        {R"({"id": "5", "cmd": "x"})", std::nullopt, "bad_request: id must be a number", "x", json::object()},
        {R"({"id": 1e400, "cmd": "x"})", std::nullopt, "bad_request: message is not JSON", "", json::object()},
        {R"([1, 2])", std::nullopt, "bad_request: message is not an object", "", json::object()},
        {"garbage", std::nullopt, "bad_request: message is not JSON", "", json::object()},
        {"", std::nullopt, "bad_request: message is not JSON", "", json::object()},
        {R"({"id": 6, "cmd": "x")", std::nullopt, "bad_request: message is not JSON", "", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const PageCall call = parse_page_call(c.message);
        EXPECT_EQ(call.id, c.id);
        EXPECT_EQ(call.error, c.error);
        EXPECT_EQ(call.cmd, c.cmd);
        EXPECT_EQ(call.args, c.args);
    }
}

TEST(GtkPageText, AnswerScriptCarriesIdAndReply) {
    EXPECT_EQ(answer_script(json(12), R"({"ok":true})"),
              R"(window.__kelvo_bridge && window.__kelvo_bridge.answer(12, {"ok":true});)");
}

TEST(GtkPageText, ScriptsEscapeLineAndParagraphSeparators) {
    const std::string separators = "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c";
    const std::string reply = json{{"ok", separators}}.dump();
    const std::string answer = answer_script(json(1), reply);
    EXPECT_NE(answer.find(R"("a\u2028b\u2029c")"), std::string::npos) << answer;

    const auto event = event_script(separators, json{{"text", separators}}.dump());
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, R"(window.__kelvo_bridge && window.__kelvo_bridge.event()"
                      R"("a\u2028b\u2029c", {"text":"a\u2028b\u2029c"});)");
}

TEST(GtkPageText, EventScriptQuotesTheNameAndRefusesPayloadsThatAreNotJson) {
    EXPECT_EQ(event_script(R"(odd"name</script>)", R"( {"level": 0.5} )"),
              R"(window.__kelvo_bridge && window.__kelvo_bridge.event("odd\"name</script>", {"level":0.5});)");
    EXPECT_EQ(event_script("ping", ""), "window.__kelvo_bridge && window.__kelvo_bridge.event(\"ping\", null);");
    // Pasted as code, a payload that is not JSON could run anything.
    EXPECT_EQ(event_script("x", "1); alert(1); ("), std::nullopt);
    EXPECT_EQ(event_script("x", "{\"a\": "), std::nullopt);
}

TEST(GtkPageText, MapsPageAddressesToAssetPaths) {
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
    for (const auto& [uri, expected] : cases) EXPECT_EQ(asset_path(uri), expected) << uri;
}

TEST(GtkPageText, RecognisesColoursAndDarkThemeNames) {
    for (const char* good : {"#121211", "#FDFBE9", "#abcdef"}) EXPECT_TRUE(is_hex_colour(good)) << good;
    for (const char* bad : {"", "#fff", "121211", "#12121", "#1212110", "#12121g", "red", "#12 211"})
        EXPECT_FALSE(is_hex_colour(bad)) << bad;

    for (const char* dark : {"Adwaita-dark", "Yaru-Dark", "Custom:dark", "X-DARK"})
        EXPECT_TRUE(theme_name_is_dark(dark)) << dark;
    for (const char* light : {"Adwaita", "", "dark", "Darkness", "Adwaita-darker", "Yaru-dark-blue"})
        EXPECT_FALSE(theme_name_is_dark(light)) << light;
}

}  // namespace
