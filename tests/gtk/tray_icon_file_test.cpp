// The tray icon written for the desktop's tray: the drawn microphone as a 36 x 36 PNG (black, the
// drawn alpha), in a folder nobody else may enter; unsafe folders and names are refused.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/linux/tray_icon_file.h"
#include "rescue/menu_icon.h"

namespace {

namespace fs = std::filesystem;
using kelvo::platform::TrayIcon;
using kelvo::platform::write_tray_icon;

// Checks write_tray_icon and tray_icon_folder, which turn a drawn icon's alpha values into a PNG
// file on disk inside a folder. Each test in the fixture gets a fresh folder from mkdtemp, and
// TearDown removes it with everything in it, so no test sees another's files. The first test
// writes the microphone icon, reads it back with gdk-pixbuf, samples three pixels, and writes it
// again to show the file is replaced. The second builds unsafe folders and icons and expects each
// to be refused with an error and no file. The third checks how the folder is chosen from a
// runtime directory and a user id.
struct TrayIconFileTest : ::testing::Test {
    fs::path root;
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be writable, and root
        // is read from it only after the call succeeds.
        char pattern[] = "/tmp/kelvo-tray-icon-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    static TrayIcon microphone() {
        return {"kelvo-flow", "Kelvo Flow", kelvo::rescue::menu_icon_size, kelvo::rescue::microphone_icon_alpha()};
    }
};

TEST_F(TrayIconFileTest, TheFileIsTheDrawnMicrophoneOnBlackInAPrivateFolder) {
    const fs::path folder = root / "kelvo-flow";
    std::string error;
    const auto path = write_tray_icon(folder, microphone(), error);
    ASSERT_TRUE(path) << error;
    EXPECT_EQ(*path, (folder / "kelvo-flow-tray.png").string());
    // The mode must be owner_all alone, 0700: no group or other bit may be set on the folder the
    // icon went into.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

    GError* failure = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path->c_str(), &failure);
    ASSERT_TRUE(image) << (failure ? failure->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(image), 36);
    ASSERT_EQ(gdk_pixbuf_get_height(image), 36);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image));
    const guchar* pixels = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    // Inside the head, outside everything, half over the foot's left end.
    struct Pixel {
        int x, y, alpha;
    } expected[] = {{18, 12, 255}, {2, 2, 0}, {12, 29, 127}};
    for (const Pixel& e : expected) {
        // Rows are stride bytes apart and each pixel is four bytes, so (18, 12) starts at 12 *
        // stride + 72 and its alpha is byte 3. The colour bytes ORed together are zero only when
        // the pixel is black.
        const guchar* p = pixels + e.y * stride + e.x * 4;
        EXPECT_EQ(p[3], e.alpha) << e.x << "," << e.y;
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << e.x << "," << e.y;
    }
    g_object_unref(image);

    // Written again (a second start): replaced in place, nothing left beside it.
    ASSERT_TRUE(write_tray_icon(folder, microphone(), error)) << error;
    // Exactly one entry may remain after the second write, so nothing such as a partly written
    // file is left beside the icon.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(TrayIconFileTest, UnsafeFoldersNamesAndImagesAreRefused) {
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    // Mode 0755 lets others read and enter the folder, and that alone must make write_tray_icon
    // refuse it.
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path real = root / "real";
    fs::create_directory(real);
    fs::permissions(real, fs::perms::owner_all);
    // The link points at a folder with a safe mode, so the refusal can only come from the link
    // itself.
    fs::create_directory_symlink(real, root / "link");
    TrayIcon bad_name = microphone();
    bad_name.id = "../elsewhere";
    TrayIcon hidden = microphone();
    hidden.id = ".kelvo";
    TrayIcon short_alpha = microphone();
    // The icon now has one alpha value fewer than the drawn one, so the values no longer fill a
    // size-by-size square.
    short_alpha.alpha.pop_back();
    struct Case {
        const char* name;
        fs::path folder;
        TrayIcon icon;
    } cases[] = {
        {"a folder open to others", shared, microphone()},
        {"a link to a folder", root / "link", microphone()},
        {"a name with a path in it", real, bad_name},
        {"a hidden name", real, hidden},
        {"alpha that is not a square", real, short_alpha},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(write_tray_icon(c.folder, c.icon, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The refused calls must not have created anything in either folder.
    EXPECT_TRUE(fs::is_empty(real)) << "nothing was written where it was refused";
    EXPECT_TRUE(fs::is_empty(shared));
}

TEST(TrayIconFolder, TheRuntimeFolderWhenItIsAbsoluteElseOneInTmpPerUser) {
    using kelvo::platform::tray_icon_folder;
    // An absolute runtime directory gets a subfolder. A null, relative or empty one falls back to
    // a folder in /tmp named with the user id, so uid 7 gives a name ending in -7.
    EXPECT_EQ(tray_icon_folder("/run/user/1000", 1000), "/run/user/1000/kelvo-flow");
    EXPECT_EQ(tray_icon_folder(nullptr, 1000), "/tmp/kelvo-flow-1000");
    EXPECT_EQ(tray_icon_folder("run/user", 7), "/tmp/kelvo-flow-7");
    EXPECT_EQ(tray_icon_folder("", 0), "/tmp/kelvo-flow-0");
}

}  // namespace
