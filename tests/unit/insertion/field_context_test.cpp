// The focused text field of the target application, read through a scripted accessibility tree.
#include <climits>

#include "desktop_fixture.h"
#include "insertion/field_context.h"
#include "platform/text/utf16.h"

namespace kelvo::test {
namespace {

using insertion::FieldContext;
using platform::SimElement;
using platform::TextRange;

// Builds an element with only a role, a value and an optional selection range; every other field
// keeps its default.
SimElement text_element(std::string role, std::u16string value, std::optional<TextRange> range) {
    SimElement e;
    e.role = std::move(role);
    e.value = std::move(value);
    e.range = range;
    return e;
}

// Expected fields for one element. secure, search and no_text_box are not listed, because every
// row expects them false.
struct FieldCase {
    const char* name;
    SimElement element;
    bool found;
    std::string before, next;
    bool single_line;
    std::string ax;
};

std::vector<FieldCase> field_cases() {
    std::vector<FieldCase> cases;
    cases.push_back({"caret at the end of one word", text_element("AXTextField", u"hello", TextRange{5, 0}), true,
                     "hello", "", true, "AXTextField"});
    // Range {10, 5} selects "world". Before holds the 10 units ahead of the location, and the next
    // char is the first unit after the selection, the period.
    cases.push_back({"last word selected", text_element("AXTextArea", u"Say hello world.", TextRange{10, 5}), true,
                     "Say hello ", ".", false, "AXTextArea"});
    cases.push_back({"no range: caret at the end", text_element("AXTextArea", u"abc", std::nullopt), true, "abc", "",
                     false, "AXTextArea"});
    // Location 50 in a 3-unit value is clamped to 3, so all of it lies before and nothing follows.
    cases.push_back({"range past the end is clamped", text_element("AXTextField", u"abc", TextRange{50, 10}), true,
                     "abc", "", true, "AXTextField"});
    // Location -7 is taken as 0: nothing before, and "a" next.
    cases.push_back({"negative location counts from 0", text_element("AXTextField", u"abc", TextRange{-7, 0}), true,
                     "", "a", true, "AXTextField"});
    // A length of LLONG_MAX past location 1 must not wrap. The selection runs to the end, so
    // before is "a" and nothing follows.
    cases.push_back({"huge length does not overflow", text_element("AXTextField", u"abcd", TextRange{1, LLONG_MAX}),
                     true, "a", "", true, "AXTextField"});
    // Combo boxes count as single line like text fields, while text and web areas do not.
    cases.push_back({"combo box is single line", text_element("AXComboBox", u"x", TextRange{0, 0}), true, "", "x",
                     true, "AXComboBox"});
    // The caret sits right before a surrogate pair. Only the pair's first code unit is taken as
    // the next char, so the expected bytes are not the whole character.
    cases.push_back({"next char is one code unit", text_element("AXTextArea", u"a\U0001F44Bb", TextRange{1, 0}), true,
                     "a", "\xEF\xBF\xBD", false, "AXTextArea"});
    SimElement range_only;
    range_only.role = "AXWebArea";
    range_only.range = TextRange{0, 0};
    // A range alone, with no value, still makes the element found, with empty text.
    cases.push_back({"range without a value is a text element", range_only, true, "", "", false, "AXWebArea"});
    SimElement text_role_only;
    text_role_only.role = "AXTextArea";
    cases.push_back({"nothing readable but a text role", text_role_only, true, "", "", false, "AXTextArea"});
    SimElement button;
    button.role = "AXButton";
    // When nothing can be read, only a text role makes the element found, so a button is not.
    cases.push_back({"nothing readable and no text role", button, false, "", "", false, "AXButton"});
    SimElement no_role;
    no_role.value = u"v";
    // With no role the ax field reads "no role", yet a value alone is enough to make the element
    // found.
    cases.push_back({"missing role", no_role, true, "v", "", false, "no role"});
    return cases;
}

// Each row replaces the element of the front Notes process and reads the context for Notes' bundle
// id; the row's name labels any failure.
TEST_F(DesktopApp, FieldContextAroundTheCaret) {
    desktop.set_front(notes());
    for (const auto& c : field_cases()) {
        desktop.set_element(notes().pid, c.element);
        const FieldContext f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
        EXPECT_EQ(f.found, c.found) << c.name;
        EXPECT_EQ(f.before_text, c.before) << c.name;
        EXPECT_EQ(f.next_char, c.next) << c.name;
        EXPECT_EQ(f.single_line, c.single_line) << c.name;
        EXPECT_EQ(f.ax, c.ax) << c.name;
        EXPECT_FALSE(f.secure || f.search || f.no_text_box) << c.name;
    }
}

TEST_F(DesktopApp, FieldContextKeepsExactlyTheLast200CodeUnitsOfALongText) {
    desktop.set_front(notes());
    std::u16string text;
    // 10,000 units cycling through a to z. With the caret at the end, units 9,800 to 9,999 are
    // kept.
    for (int i = 0; i < 10'000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
    desktop.set_element(notes().pid, text_element("AXTextArea", text, TextRange{10'000, 0}));
    auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_EQ(text::utf8_to_utf16(f.before_text), text.substr(9'800));

    // A cut through a surrogate pair leaves a replacement character, never broken UTF-8.
    std::u16string emoji_text = u"\U0001F44B" + std::u16string(199, u'x');
    // That is z, the pair and 199 x's, 202 units in all. With no range the caret is at the end, so
    // the last 200 units begin at the pair's second half.
    desktop.set_element(notes().pid, text_element("AXTextArea", u"z" + emoji_text, std::nullopt));
    f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_EQ(f.before_text, "\xEF\xBF\xBD" + std::string(199, 'x'));
}

// A document of a megabyte costs what a short field costs: only the text around the caret is read.
TEST_F(DesktopApp, FieldContextReadsOnlyTheTextAroundTheCaretOfAHugeDocument) {
    desktop.set_front(notes());
    std::u16string document;
    // 2^20 units. Range {600000, 5} puts the caret at 600,000 with five units selected.
    for (int i = 0; i < (1 << 20); ++i) document += static_cast<char16_t>(u'a' + i % 26);
    desktop.set_element(notes().pid, text_element("AXTextArea", document, TextRange{600'000, 5}));
    const auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_TRUE(f.found);
    // Before is units 599,800 to 599,999, and the next char is unit 600,005, just after the
    // selection.
    EXPECT_EQ(text::utf8_to_utf16(f.before_text), document.substr(600'000 - 200, 200));
    EXPECT_EQ(text::utf8_to_utf16(f.next_char), document.substr(600'005, 1));
    // At most 200 units before plus one after are fetched, never the whole value.
    EXPECT_LE(desktop.value_units_read(), 201u);
}

// Elements that count characters (AT-SPI) still give 200 UTF-16 code units and one code unit after.
TEST_F(DesktopApp, FieldContextOfAnElementCountingCharacters) {
    desktop.set_front(notes());
    const std::u16string wave = u"\U0001F44B";
    // Two letters, 198 x's, a pair, "!" and a pair: 203 characters but 205 code units.
    const std::u16string text = u"ab" + std::u16string(198, u'x') + wave + u"!" + wave;  // 203 characters
    const struct {
        long long caret;  // in characters
        std::u16string before;
        std::string next;
    } cases[] = {
        {201, std::u16string(198, u'x') + wave, "!"},  // 201 code units in the last 200 characters
        {202, std::u16string(197, u'x') + wave + u"!", "\xEF\xBF\xBD"},  // the next one is half a pair
        {2, u"ab", "x"},
    };
    // For caret 201, the last 200 characters are b, 198 x's and the pair, 201 code units in all.
    // Keeping the last 200 units drops the b.
    for (const auto& c : cases) {
        SimElement e = text_element("AXTextArea", text, TextRange{c.caret, 0});
        // Marks the element as counting its offsets in characters rather than UTF-16 code units.
        e.counts_characters = true;
        desktop.set_element(notes().pid, e);
        const auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
        EXPECT_EQ(text::utf8_to_utf16(f.before_text), c.before) << c.caret;
        EXPECT_EQ(f.next_char, c.next) << c.caret;
    }

    // A placeholder shown as the value is recognised in characters too.
    SimElement e = text_element("AXTextField", wave + u"mail", TextRange{0, 0});
    e.counts_characters = true;
    // The placeholder is given in UTF-8 and must still match the UTF-16 value the field shows.
    e.placeholder = "\xF0\x9F\x91\x8Bmail";
    desktop.set_element(notes().pid, e);
    const auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_TRUE(f.found);
    // The value equals the placeholder, so the field reads as empty and nothing comes next, even
    // though the caret is at 0.
    EXPECT_EQ(f.next_char, "");
}

TEST_F(DesktopApp, FieldContextPlaceholderShownAsTheValueCountsAsEmpty) {
    desktop.set_front(notes());
    SimElement e = text_element("AXTextField", u"Search mail", TextRange{0, 0});
    e.placeholder = "Search mail";
    desktop.set_element(notes().pid, e);
    auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.before_text, "");
    EXPECT_EQ(f.next_char, "");
    // A value equal to the placeholder is taken as empty text, and the placeholder becomes the
    // hint.
    EXPECT_EQ(f.hint, "Search mail");

    // The same text typed into a field with another placeholder is read as usual.
    e.placeholder = "To";
    // Caret 11 is the end of "Search mail". Under another placeholder the same text counts as
    // typed input.
    e.range = TextRange{11, 0};
    desktop.set_element(notes().pid, e);
    f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_EQ(f.before_text, "Search mail");
}

TEST_F(DesktopApp, FieldContextNeverReadsAPassword) {
    desktop.set_front(notes());
    // A secure role and a text field with a secure subrole both mark the element secure.
    for (const auto& [role, subrole] : {std::pair{"AXSecureTextField", ""}, std::pair{"AXTextField", "AXSecureTextField"}}) {
        SimElement e = text_element(role, u"hunter2", TextRange{7, 0});
        if (*subrole) e.subrole = subrole;
        desktop.set_element(notes().pid, e);
        auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
        EXPECT_TRUE(f.found && f.secure && f.single_line);
        EXPECT_EQ(f.before_text, "");
        EXPECT_EQ(f.next_char, "");
    }
    // The value is never fetched, rather than fetched and then dropped.
    EXPECT_EQ(desktop.value_reads(), 0);
}

TEST_F(DesktopApp, FieldContextSearchFieldsAndHints) {
    desktop.set_front(notes());
    SimElement e = text_element("AXTextField", u"", TextRange{0, 0});
    // The search subrole sets search. The hint is taken from the description first, then the
    // title.
    e.subrole = "AXSearchField";
    e.description = "Search";
    e.title = "Title";
    desktop.set_element(notes().pid, e);
    auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_TRUE(f.search && f.single_line);
    EXPECT_EQ(f.hint, "Search");

    e.description.reset();
    desktop.set_element(notes().pid, e);
    EXPECT_EQ(insertion::read_field_context(desktop, desktop, "com.apple.Notes").hint, "Title");

    e.placeholder = "";  // present but empty: it still wins over the description and title
    e.description = "Search";
    desktop.set_element(notes().pid, e);
    EXPECT_EQ(insertion::read_field_context(desktop, desktop, "com.apple.Notes").hint, "");

    // Fifty two-byte UTF-8 sequences make 100 bytes. The hint keeps the first 80 bytes, which are
    // 40 whole sequences.
    std::string long_placeholder;
    for (int i = 0; i < 50; ++i) long_placeholder += "\xC3\xA9";
    e.placeholder = long_placeholder;
    desktop.set_element(notes().pid, e);
    EXPECT_EQ(insertion::read_field_context(desktop, desktop, "com.apple.Notes").hint, long_placeholder.substr(0, 80));
}

// Each check compares the whole JSON record with a default FieldContext, so every field must be
// empty.
TEST_F(DesktopApp, FieldContextIsEmptyWhenTheFocusMovedOrTheAppCannotBeReached) {
    desktop.set_element(notes().pid, text_element("AXTextField", u"hello", TextRange{5, 0}));
    // The element belongs to Notes but Mail is in front, so the requested bundle id no longer
    // matches.
    desktop.set_front(mail());
    auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_EQ(insertion::to_json(f), insertion::to_json(FieldContext{}));

    desktop.set_front(std::nullopt);
    EXPECT_EQ(insertion::to_json(insertion::read_field_context(desktop, desktop, "com.apple.Notes")),
              insertion::to_json(FieldContext{}));

    desktop.set_front(platform::FrontApp{"Notes", "com.apple.Notes", 0});  // no process id
    EXPECT_EQ(insertion::to_json(insertion::read_field_context(desktop, desktop, "com.apple.Notes")),
              insertion::to_json(FieldContext{}));
}

TEST_F(DesktopApp, FieldContextNoTextBoxOnlyInAFileManager) {
    // Each row gives the front app, the error the element returns, the role when it is reached,
    // and the expected no_text_box, ax and found; found defaults to false.
    const struct {
        platform::FrontApp front;
        int error;
        const char* role;  // when the focused element is reached
        bool no_text_box;
        const char* ax;
        bool found = false;
    } cases[] = {
        {{"Finder", "com.apple.finder", 77}, platform::ax_error::no_value, nullptr, true, "error -25212"},
        {{"Files", "org.gnome.Nautilus", 77}, platform::ax_error::no_value, nullptr, true, "error -25212"},
        {{"Dolphin", "org.kde.dolphin", 77}, platform::ax_error::no_value, nullptr, true, "error -25212"},
        {{"Notes", "com.apple.Notes", 77}, platform::ax_error::no_value, nullptr, false, "error -25212"},
        {{"Finder", "com.apple.finder", 77}, platform::ax_error::cannot_complete, nullptr, false, "error -25204"},
        {{"Finder", "com.apple.finder", 77}, 0, "AXList", true, "AXList"},
        {{"Finder", "com.apple.finder", 77}, 0, "AXComboBox", false, "AXComboBox"},
        {{"Finder", "com.apple.finder", 77}, 0, "AXStaticText", false, "AXStaticText", true},  // "Text" in its role
        {{"Finder", "com.apple.finder", 77}, 0, "list", false, "list"},
    };
    // no_text_box is set only for the file-manager bundle ids, and there only on the no_value
    // error or the AXList role. The cannot_complete error, a combo box, static text and a
    // lowercase "list" leave it false. When an error is set, ax holds its error text.
    for (const auto& c : cases) {
        desktop.set_front(c.front);
        SimElement e;
        e.error = c.error;
        if (c.role) e.role = c.role;
        // The element is set for pid 77, the pid every row's front application carries.
        desktop.set_element(77, e);
        auto f = insertion::read_field_context(desktop, desktop, c.front.bundle_id);
        EXPECT_EQ(f.no_text_box, c.no_text_box) << c.front.bundle_id << " " << c.ax;
        EXPECT_EQ(f.ax, c.ax);
        EXPECT_EQ(f.found, c.found) << c.ax;
    }
}

// A hanging element costs one 500 ms messaging timeout and one manual accessibility call. The
// stepping clock logs that single 500 ms wait.
TEST_F(DesktopApp, FieldContextAHangingApplicationCostsOneRequestLimit) {
    desktop.set_front(notes());
    SimElement e = text_element("AXTextField", u"hello", TextRange{5, 0});
    e.hangs = true;
    desktop.set_element(notes().pid, e);
    auto f = insertion::read_field_context(desktop, desktop, "com.apple.Notes");
    EXPECT_EQ(desktop.messaging_timeout(), std::chrono::milliseconds(500));
    EXPECT_EQ(desktop.manual_accessibility_calls(), 1);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(f.ax, "error -25204");
    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500)});
}

// The command answers ok with the record even when nothing is found or no desktop is installed.
TEST_F(DesktopApp, FocusedTextFieldCommandAnswersTheRecordAndNeverFails) {
    desktop.set_front(notes());
    desktop.set_element(notes().pid, text_element("AXTextField", u"hi", TextRange{2, 0}));
    auto a = call("focused_text_field", {{"bundleId", "com.apple.Notes"}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, (nlohmann::ordered_json{{"found", true},
                                               {"before_text", "hi"},
                                               {"next_char", ""},
                                               {"hint", ""},
                                               {"single_line", true},
                                               {"secure", false},
                                               {"search", false},
                                               {"no_text_box", false},
                                               {"ax", "AXTextField"}}));

    desktop.set_front(std::nullopt);
    a = call("focused_text_field", {{"bundleId", "com.apple.Notes"}});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value["found"], false);

    // A handle without a desktop still gets an ok answer, with an empty ax.
    app::set_handle({&shell, &processes, &clock});  // no desktop at all
    a = call("focused_text_field", {{"bundleId", "x"}});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value["ax"], "");
}

}  // namespace
}  // namespace kelvo::test
