// Smart-folder documents on disk: names, spaces, the atomic save, rename, the Trash, and
// that nothing outside the folders base can be reached.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/command_modules.h"
#include "app/bridge/handlers.h"
#include "notes/folder_commands.h"
#include "notes/folder_files.h"
#include "notes/folder_paths.h"
#include "tests/unit/test_support.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using notes::FolderPlace;

// Reads the whole file in binary mode. A missing file gives "", because nothing can be read from a
// stream that failed to open.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The temporary stream is closed, and so flushed, at the end of the
// statement.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(FolderNames, SanitisedAsOnDisk) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Clients / 2025: Q1", "Clients - 2025- Q1"},
        {"???", "---"},
        {"", ""},
        {"   ", ""},
        {"  Ideas  ", "Ideas"},
        {"Tab\there", "Tab-here"},
        {"../../.ssh", "-------ssh"},
        {"..", "--"},
        {"Caf\u00e9 \u65e5\u672c_x-1", "Caf\u00e9 \u65e5\u672c_x-1"},
        {"bad\xff", "bad-"},
        {std::string("nul\0x", 5), "nul-x"},
    };
    for (const auto& c : cases) EXPECT_EQ(notes::sanitise_folder_name(c.in), c.out) << c.in;
}

// sanitise_space keeps letters, digits and the mail characters . + _ - @, and drops others such as
// spaces and slashes instead of replacing them. A result that is empty or starts with '.' is
// refused, so "/../x" (which becomes "..x") and "///" give nullopt. folders_base puts an accepted
// space under Kelvo-Flow-Folders; a refused or absent space gives the base itself.
TEST(FolderNames, SpacesKeepMailCharactersAndNeverLeaveTheBase) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"jo.doe+x_y-z@mail.example", "jo.doe+x_y-z@mail.example"},
        {"a b/c\\d", "abcd"},
        {"\u00fc@x", "\u00fc@x"},
        {".hidden", std::nullopt},
        {"../..", std::nullopt},
        {"/../x", std::nullopt},
        {"///", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(notes::sanitise_space(c.in), c.out) << c.in;
    EXPECT_EQ(notes::folders_base("/d", std::string("a/b")), "/d/Kelvo-Flow-Folders/ab");
    EXPECT_EQ(notes::folders_base("/d", std::string("../..")), "/d/Kelvo-Flow-Folders");
    EXPECT_EQ(notes::folders_base("/d", std::nullopt), "/d/Kelvo-Flow-Folders");
}

// Only the XDG_DOCUMENTS_DIR line counts: comments and leading spaces are skipped, \" is unescaped
// and a trailing slash is dropped. $HOME is expanded only when followed by '/' or the closing
// quote, so "$HOMEX/a" is relative and refused. The home itself, a relative path, "$(...)" taken
// as plain text, a missing closing quote and an empty file all give nullopt.
TEST(FolderNames, DocumentsFolderFromUserDirs) {
    struct Case {
        std::string file;
        std::optional<std::string> out;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/home/u/My \"Files\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", std::nullopt},        // the home itself: none
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"relative/x\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$(rm -rf ~)\"\n", std::nullopt},   // never run, never a path
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/a\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"unterminated\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(notes::documents_from_user_dirs(c.file, "/home/u"), c.out) << c.file;
}

// The first argument is the home and the second is XDG_CONFIG_HOME. With no user-dirs file the
// result is home/Documents. A relative config home falls back to home/.config, and with no home at
// all the result is /tmp/Documents.
TEST(FolderNames, DocumentsFolderFallsBackToHomeDocuments) {
    auto home = test::temp_dir("notes-home");
    const std::string h = home.string();
    EXPECT_EQ(notes::documents_folder({h.c_str(), nullptr}), h + "/Documents");
    fs::create_directories(home / ".config");
    write_text(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(notes::documents_folder({h.c_str(), nullptr}), h + "/Papers");
    // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
    EXPECT_EQ(notes::documents_folder({h.c_str(), "relative"}), h + "/Papers");
    EXPECT_EQ(notes::documents_folder({nullptr, nullptr}), "/tmp/Documents");
}

// Each test gets its own root: Documents is the place, outside holds one file no operation may
// touch, and Trash is passed to trash_folder. when fixes the deletion time so the info file's date
// can be predicted.
struct FolderFiles : ::testing::Test {
    fs::path root = test::temp_dir("notes-files");
    fs::path docs = root / "Documents";
    fs::path outside = root / "outside";
    fs::path trash = root / "Trash";
    std::chrono::system_clock::time_point when = std::chrono::system_clock::from_time_t(1767225600);  // 2026-01-01

    void SetUp() override {
        fs::create_directories(outside);
        write_text(outside / "secret", "keep");
    }
    // With no space, documents land directly under base().
    FolderPlace place(std::optional<std::string> space = std::nullopt) { return {docs.string(), space}; }
    fs::path base() { return docs / "Kelvo-Flow-Folders"; }
    // Nothing outside the base changed: the secret is still alone and intact.
    void expect_outside_untouched() {
        EXPECT_EQ(read_text(outside / "secret"), "keep");
        int entries = 0;
        // A directory entry's filename is never empty, so every entry counts. Anything created in
        // outside raises the count above 1.
        for (auto& e : fs::directory_iterator(outside)) entries += e.path().filename() != "" ? 1 : 0;
        EXPECT_EQ(entries, 1);
    }
};

// A document lands at base/<name>/<name> - AI Organized Notes.md, using the sanitised name. A
// second save replaces it, and a directory count of 1 shows the temporary file of the atomic save
// is gone. An empty name is filed under General. A valid space adds one folder level, while a
// refused space (".x") is dropped.
TEST_F(FolderFiles, SaveWritesTheDocumentUnderTheSanitisedName) {
    auto saved = notes::save_folder_document(place(), "Clients / 2025: Q1", "# one");
    ASSERT_EQ(saved.error, "");
    const fs::path expected = base() / "Clients - 2025- Q1" / "Clients - 2025- Q1 - AI Organized Notes.md";
    EXPECT_EQ(saved.path, expected.string());
    EXPECT_EQ(read_text(expected), "# one");
    saved = notes::save_folder_document(place(), "Clients / 2025: Q1", "# two");
    EXPECT_EQ(read_text(expected), "# two");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(expected.parent_path()), fs::directory_iterator()), 1);

    EXPECT_EQ(notes::save_folder_document(place(), "", "g").path,
              (base() / "General" / "General - AI Organized Notes.md").string());
    EXPECT_EQ(notes::save_folder_document(place("jo@x.org"), "A", "a").path,
              (base() / "jo@x.org" / "A" / "A - AI Organized Notes.md").string());
    EXPECT_EQ(notes::save_folder_document(place(".x"), "A", "a").path,
              (base() / "A" / "A - AI Organized Notes.md").string());
}

// The space "../../.." is refused and each name is sanitised, so every path must start with the
// base followed by '/'.
TEST_F(FolderFiles, NoNameSpaceOrLinkReachesOutsideTheBase) {
    // Hostile names and spaces stay inside.
    for (std::string name : {"../../outside", "../outside/secret", "/etc", ".."}) {
        auto saved = notes::save_folder_document(place("../../.."), name, "x");
        ASSERT_EQ(saved.error, "") << name;
        EXPECT_EQ(saved.path.rfind(base().string() + "/", 0), 0u) << saved.path;
    }
    expect_outside_untouched();

    // A folder directory that is a link to elsewhere: save, rename and trash refuse or move the link only.
    fs::create_symlink(outside, base() / "Linked");
    // The folder directory is a link to outside, so the save must fail at creating its directory
    // instead of writing through the link.
    auto saved = notes::save_folder_document(place(), "Linked", "x");
    EXPECT_NE(saved.error.find("Failed to create folder directory: "), std::string::npos) << saved.error;
    // The rename reports an error and the link stays in place under its old name.
    auto renamed = notes::rename_folder(place(), "Linked", "Other");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->rfind("rename failed: ", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(base() / "Linked"));
    // Trash succeeds by moving the link itself into Trash/files; the folder it points to stays
    // where it is.
    EXPECT_EQ(notes::trash_folder(place(), "Linked", {trash.string(), when}), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(trash / "files" / "Linked"));
    expect_outside_untouched();

    // A space directory that is a link, and a base that is a link.
    fs::create_symlink(outside, base() / "me@x.org");
    // Through a linked space directory, save, rename and trash all fail. The name "secret" matches
    // the outside file, so following the link would have reached it.
    EXPECT_NE(notes::save_folder_document(place("me@x.org"), "A", "x").error, "");
    EXPECT_NE(notes::rename_folder(place("me@x.org"), "secret", "B"), std::nullopt);
    EXPECT_NE(notes::trash_folder(place("me@x.org"), "secret", {trash.string(), when}), std::nullopt);
    expect_outside_untouched();

    // Here the base itself is a link to outside. Save and trash fail, while prepare_folder_to_show
    // still answers base/B; the final check shows that nothing was created in outside through the
    // link.
    fs::remove_all(base());
    fs::create_directories(docs);
    fs::create_symlink(outside, base());
    EXPECT_NE(notes::save_folder_document(place(), "A", "x").error, "");
    EXPECT_NE(notes::trash_folder(place(), "secret", {trash.string(), when}), std::nullopt);
    EXPECT_EQ(notes::prepare_folder_to_show(place(), std::string("B")), (base() / "B").string());
    expect_outside_untouched();
}

// Renaming to the same name, or to a name whose folder exists, returns no error and moves nothing.
// A real rename moves the folder and gives the document the new sanitised name, so "Plans?"
// becomes "Plans-". A missing old folder also returns no error and creates nothing.
TEST_F(FolderFiles, RenameMovesTheFolderAndDocumentButNeverOntoAnotherFolder) {
    notes::save_folder_document(place(), "Ideas", "i");
    notes::save_folder_document(place(), "Work", "w");
    EXPECT_EQ(notes::rename_folder(place(), "Ideas", "Ideas"), std::nullopt);
    EXPECT_EQ(notes::rename_folder(place(), "Ideas", "Work"), std::nullopt);  // target taken: both stay
    EXPECT_EQ(read_text(base() / "Ideas/Ideas - AI Organized Notes.md"), "i");
    EXPECT_EQ(read_text(base() / "Work/Work - AI Organized Notes.md"), "w");

    EXPECT_EQ(notes::rename_folder(place(), "Ideas", "Plans?"), std::nullopt);
    EXPECT_FALSE(fs::exists(base() / "Ideas"));
    EXPECT_EQ(read_text(base() / "Plans-/Plans- - AI Organized Notes.md"), "i");
    EXPECT_EQ(notes::rename_folder(place(), "Missing", "New"), std::nullopt);
    EXPECT_FALSE(fs::exists(base() / "New"));
    EXPECT_EQ(notes::rename_folder(place(), "???", ""), std::nullopt);
}

// Trashing a folder that was never saved succeeds and leaves no Trash behind. The same folder
// trashed twice gets a ".2" suffix the second time, and its info file is named after that entry.
TEST_F(FolderFiles, TrashMovesTheFolderWithItsInfoFile) {
    // Never saved: succeeds without making the Trash.
    EXPECT_EQ(notes::trash_folder(place(), "Never", {trash.string(), when}), std::nullopt);
    EXPECT_FALSE(fs::exists(trash));

    for (int round = 1; round <= 2; ++round) {
        notes::save_folder_document(place(), "Q1: plans", "doc " + std::to_string(round));
        ASSERT_EQ(notes::trash_folder(place(), "Q1: plans", {trash.string(), when}), std::nullopt);
        EXPECT_FALSE(fs::exists(base() / "Q1- plans"));
    }
    // The second takes a name of its own; each info file points back at the original folder.
    EXPECT_EQ(read_text(trash / "files/Q1- plans/Q1- plans - AI Organized Notes.md"), "doc 1");
    EXPECT_EQ(read_text(trash / "files/Q1- plans.2/Q1- plans - AI Organized Notes.md"), "doc 2");
    const std::string info = read_text(trash / "info/Q1- plans.2.trashinfo");
    const std::string path = (base() / "Q1- plans").string();
    // After the header, Path= holds the original folder's percent-encoded path, and DeletionDate
    // follows.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + notes::trash_info_path(path) + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_NE(notes::trash_info_path(path).find("Q1-%20plans"), std::string::npos);
    // The expected date is when in local time, in the same format the info file uses, so the test
    // holds in any time zone.
    std::tm local{};
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_NE(info.find(std::string("DeletionDate=") + date + "\n"), std::string::npos);
    // '/' is kept, a space becomes %20, the two UTF-8 bytes of é become %C3%A9, and '%' itself
    // becomes %25.
    EXPECT_EQ(notes::trash_info_path("/a b/\u00e9%"), "/a%20b/%C3%A9%25");
}

// A plain file where Trash/files should be makes the move fail. The error starts with "trash
// failed: " and the document is still in place.
TEST_F(FolderFiles, TrashThatCannotMoveLeavesTheFolderAndNoInfoFile) {
    notes::save_folder_document(place(), "Stay", "s");
    fs::create_directories(trash);
    write_text(trash / "files", "not a directory");
    auto error = notes::trash_folder(place(), "Stay", {trash.string(), when});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("trash failed: ", 0), 0u);
    EXPECT_TRUE(fs::exists(base() / "Stay/Stay - AI Organized Notes.md"));
}

// Another process reads the document while it is replaced again and again: every read is
// one whole version.
TEST_F(FolderFiles, AReaderNeverSeesHalfADocument) {
    // Each version is one letter repeated 256 KiB times, so a torn or mixed read shows up as a
    // short length or a differing byte.
    const std::string a(256 * 1024, 'a');
    const std::string b(256 * 1024, 'b');
    auto first = notes::save_folder_document(place(), "Live", a);
    ASSERT_EQ(first.error, "");
    // The child reads 3000 times while the parent alternates saves. Its exit code tells the
    // result: 2 means the open failed, 3 a wrong size, 4 mixed bytes, and 0 that every read was
    // whole.
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Only system calls here: the parent has threads.
        static char buffer[300 * 1024];
        for (int i = 0; i < 3000; ++i) {
            int fd = ::open(first.path.c_str(), O_RDONLY);
            if (fd < 0) ::_exit(2);
            std::size_t total = 0;
            ssize_t n;
            while ((n = ::read(fd, buffer + total, sizeof buffer - total)) > 0) total += static_cast<std::size_t>(n);
            ::close(fd);
            if (total != a.size()) ::_exit(3);
            for (std::size_t k = 1; k < total; ++k)
                if (buffer[k] != buffer[0]) ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child runs, so the parent keeps saving until the
    // child has exited, alternating b and a.
    for (int i = 0; ::waitpid(reader, &status, WNOHANG) == 0; ++i)
        ASSERT_EQ(notes::save_folder_document(place(), "Live", i % 2 ? a : b).error, "");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// SimApp is set up first, then every command module is installed and the folder roots point at a
// temporary Docs and Trash. TearDown undoes these in reverse order, so later tests see neither the
// roots nor the handlers.
struct FolderCommands : test::SimApp {
    fs::path root = test::temp_dir("notes-commands");
    void SetUp() override {
        SimApp::SetUp();
        app::install_all_commands();
        notes::set_folder_roots_for_tests(notes::FolderRoots{(root / "Docs").string(), (root / "Trash").string()});
    }
    void TearDown() override {
        notes::set_folder_roots_for_tests(std::nullopt);
        bridge::clear_handlers_for_tests();
        SimApp::TearDown();
    }
};

TEST_F(FolderCommands, SaveRenameTrashAndShow) {
    const fs::path base = root / "Docs/Kelvo-Flow-Folders/me@x.org";
    auto saved = test::call("save_smart_folder_doc", {{"folderName", "A"}, {"markdownContent", "# A"}, {"space", "me@x.org"}});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.value, (base / "A/A - AI Organized Notes.md").string());
    EXPECT_TRUE(test::call("rename_smart_folder_doc", {{"oldName", "A"}, {"newName", "B"}, {"space", "me@x.org"}}).ok);
    EXPECT_EQ(read_text(base / "B/B - AI Organized Notes.md"), "# A");
    EXPECT_TRUE(test::call("trash_smart_folder_doc", {{"folderName", "B"}, {"space", "me@x.org"}}).ok);
    EXPECT_TRUE(fs::exists(root / "Trash/info/B.trashinfo"));

    // Showing before anything exists makes the base and starts the file manager without waiting.
    auto shown = test::call("open_smart_folder_in_finder", {{"folderName", nullptr}, {"space", "new@x.org"}});
    ASSERT_TRUE(shown.ok) << shown.error;
    const fs::path fresh = root / "Docs/Kelvo-Flow-Folders/new@x.org";
    EXPECT_EQ(shown.value, fresh.string());
    EXPECT_TRUE(fs::is_directory(fresh));
    // Exactly one process is started: xdg-open, with the new space folder as its only argument and
    // no wait.
    auto runs = processes.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "xdg-open");
    EXPECT_EQ(runs[0].args, std::vector<std::string>{fresh.string()});
    EXPECT_FALSE(runs[0].wait);
}

// A plain file sitting where the base directory should be makes all three commands fail, and each
// error begins with its command's own prefix.
TEST_F(FolderCommands, FailuresAnswerTheCommandsTexts) {
    fs::create_directories(root / "Docs");
    write_text(root / "Docs/Kelvo-Flow-Folders", "a file where the base should be");
    auto saved = test::call("save_smart_folder_doc", {{"folderName", "A"}, {"markdownContent", "x"}});
    EXPECT_EQ(saved.error.rfind("Failed to create folder directory: ", 0), 0u) << saved.error;
    auto renamed = test::call("rename_smart_folder_doc", {{"oldName", "A"}, {"newName", "B"}});
    EXPECT_EQ(renamed.error.rfind("rename failed: ", 0), 0u) << renamed.error;
    auto trashed = test::call("trash_smart_folder_doc", {{"folderName", "A"}});
    EXPECT_EQ(trashed.error.rfind("trash failed: ", 0), 0u) << trashed.error;
}

}  // namespace
}  // namespace kelvo
