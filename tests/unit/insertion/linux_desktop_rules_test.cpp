// The Linux backend's rules that need no display: application identities from desktop
// entries, AT-SPI roles and offsets, and terminals.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/linux/atspi_roles.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/xtest_keys.h"
#include "../test_support.h"

namespace kelvo::platform {
namespace {

TEST(DesktopEntries, OnlyTheMainGroupCounts) {
    auto e = parse_desktop_entry("org.gnome.Nautilus",
                                 "# comment\n[Desktop Entry]\nName=Files\nName[de]=Dateien\nStartupWMClass = nautilus \n"
                                 "[Desktop Action new-window]\nName=New Window\n");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, "Files");
    EXPECT_EQ(e->startup_wm_class, "nautilus");
    // A file whose only group is some other group yields no entry, so keys outside [Desktop Entry]
    // never create one on their own.
    EXPECT_FALSE(parse_desktop_entry("x", "[Other]\nName=Nope\n").has_value());
    EXPECT_FALSE(parse_desktop_entry("x", "").has_value());
    EXPECT_FALSE(parse_desktop_entry("x", std::string(1000, '\0')).has_value());
}

TEST(DesktopEntries, WindowsAreMatchedToEntries) {
    // Each triple is an entry's id, its name and its StartupWMClass, and the cases below trace how
    // identify falls back when the GTK application id is missing or matches nothing.
    const DesktopEntryIndex index({{"org.gnome.Nautilus", "Files", ""},
                                   {"org.kde.dolphin", "Dolphin", ""},
                                   {"firefox-esr", "Firefox ESR", "Firefox-esr"},
                                   {"thunar", "Thunar File Manager", ""},
                                   {"org.gnome.Terminal", "Terminal", ""}});
    // Each row is a window's GTK application id, instance and class, followed by the expected name
    // and bundle id. A GTK id equal to an entry id wins outright. Instance and class "dolphin"
    // find "org.kde.dolphin". Class "Firefox-esr" finds the entry whose StartupWMClass is that
    // value, even though the instance is "Navigator". When nothing matches, as with
    // "Gnome-terminal" beside the entry "org.gnome.Terminal", the class stands in for both name
    // and bundle id. An all-empty window gives empty strings.
    const struct {
        const char *gtk_id, *instance, *klass;
        const char *name, *bundle;
    } cases[] = {
        {"org.gnome.Nautilus", "org.gnome.Nautilus", "Org.gnome.Nautilus", "Files", "org.gnome.Nautilus"},
        {"", "dolphin", "dolphin", "Dolphin", "org.kde.dolphin"},
        {"", "Navigator", "Firefox-esr", "Firefox ESR", "firefox-esr"},
        {"", "thunar", "Thunar", "Thunar File Manager", "thunar"},
        {"", "gnome-terminal-server", "Gnome-terminal", "Gnome-terminal", "Gnome-terminal"},
        {"", "xterm", "XTerm", "XTerm", "XTerm"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        auto id = index.identify(c.gtk_id, c.instance, c.klass);
        // The class is printed with a failure so the failing row can be found.
        EXPECT_EQ(id.name, c.name) << c.klass;
        EXPECT_EQ(id.bundle_id, c.bundle) << c.klass;
    }
}

// The load reads each folder in the order given. A file name found in an earlier folder is not
// replaced by a later one. A file in a subfolder gets an id joined with a hyphen, so
// kde/kate.desktop becomes "kde-kate". Files without the .desktop suffix are ignored, and a folder
// that does not exist is skipped without failing the load.
TEST(DesktopEntries, LoadedFromTheApplicationFoldersFirstFolderWinning) {
    const auto root = test::temp_dir("desktop-entries");
    std::filesystem::create_directories(root / "home/applications/kde");
    std::filesystem::create_directories(root / "system/applications");
    std::ofstream(root / "home/applications/org.example.Editor.desktop") << "[Desktop Entry]\nName=My Editor\n";
    std::ofstream(root / "system/applications/org.example.Editor.desktop") << "[Desktop Entry]\nName=Editor\n";
    std::ofstream(root / "home/applications/kde/kate.desktop") << "[Desktop Entry]\nName=Kate\n";
    std::ofstream(root / "system/applications/notes.txt") << "[Desktop Entry]\nName=Not an entry\n";
    const auto index = DesktopEntryIndex::load({(root / "home/applications").string(),
                                                (root / "system/applications").string(), "/nonexistent"});
    // The home copy, "My Editor", wins over the system copy, "Editor".
    EXPECT_EQ(index.identify("org.example.Editor", "", "").name, "My Editor");
    EXPECT_EQ(index.identify("", "kde-kate", "").name, "Kate");
    // With no entry for "notes", identify falls back to the instance as the name.
    EXPECT_EQ(index.identify("", "notes", "").name, "notes");
    // The folder is removed before the application_dirs checks, since those only build paths and
    // touch no files.
    std::filesystem::remove_all(root);

    // The arguments are a data home, a colon-separated list of data folders and a home folder.
    // Relative entries are dropped, and "applications" is appended to each folder that is kept.
    // Here "/a:relative:/b" keeps two folders, and they follow the data home.
    EXPECT_EQ(application_dirs("/x/data", "/a:relative:/b", "/home/me"),
              (std::vector<std::string>{"/x/data/applications", "/a/applications", "/b/applications"}));
    // A relative data home and a null folder list fall back to ~/.local/share under the given
    // home, then /usr/local/share and /usr/share.
    EXPECT_EQ(application_dirs("relative", nullptr, "/home/me"),
              (std::vector<std::string>{"/home/me/.local/share/applications", "/usr/local/share/applications",
                                        "/usr/share/applications"}));
}

// The defaults let each case below name only the role and the flags it changes.
AtspiFacts facts(const char* role, bool multi_line = false, bool editable = false, bool in_combo_box = false,
                 const char* xml_roles = "") {
    AtspiFacts f;
    f.role_name = role;
    f.multi_line = multi_line;
    f.editable = editable;
    f.in_combo_box = in_combo_box;
    f.xml_roles = xml_roles;
    return f;
}

TEST(AtspiRoles, MappedToTheNamesTheFieldRulesRead) {
    // ax_role turns AT-SPI facts into the AX role and subrole names used by the field rules.
    // Multi-line "text" becomes AXTextArea. An editable entry inside a combo box becomes
    // AXComboBox. An editable entry with the xml role "searchbox" gets the subrole AXSearchField.
    // "document web" is AXTextArea only when editable. Roles such as "push button" and "layered
    // pane" become AX followed by their words capitalised. An empty role gives empty names.
    const struct {
        AtspiFacts facts;
        const char *role, *subrole;
    } cases[] = {
        {facts("password text"), "AXTextField", "AXSecureTextField"},
        {facts("text"), "AXTextField", ""},
        {facts("entry"), "AXTextField", ""},
        {facts("text", true), "AXTextArea", ""},
        {facts("entry", false, true, true), "AXComboBox", ""},
        {facts("entry", false, true, false, "searchbox"), "AXTextField", "AXSearchField"},
        {facts("combo box"), "AXComboBox", ""},
        {facts("terminal"), "AXTextArea", ""},
        {facts("document web", false, true), "AXTextArea", ""},
        {facts("document web"), "AXDocumentWeb", ""},
        {facts("push button"), "AXPushButton", ""},
        {facts("layered pane"), "AXLayeredPane", ""},
        {facts(""), "", ""},
    };
    for (const auto& c : cases) {
        auto r = ax_role(c.facts);
        EXPECT_EQ(r.role, c.role) << c.facts.role_name;
        EXPECT_EQ(r.subrole, c.subrole) << c.facts.role_name;
    }
}

TEST(Terminals, PasteWithShiftInTerminalsOnly) {
    // Ids in reverse-DNS form, window-class form and plain names are all recognised.
    for (const char* id : {"org.gnome.Terminal", "Gnome-terminal", "xfce4-terminal", "org.kde.konsole", "XTerm",
                           "kitty", "Alacritty", "org.gnome.Console"})
        EXPECT_TRUE(is_terminal(id)) << id;
    // "konsole-notes" shows that sharing a start with konsole is not enough, and an empty id is
    // never a terminal.
    for (const char* id : {"org.gnome.gedit", "firefox-esr", "", "org.gnome.Nautilus", "konsole-notes"})
        EXPECT_FALSE(is_terminal(id)) << id;
}

}  // namespace
}  // namespace kelvo::platform
