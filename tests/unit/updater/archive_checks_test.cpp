// Release archives: minisign signatures made by Debian's minisign tool at test time, checked
// by our own code, and .tar.gz archives unpacked only when every entry stays inside.
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../test_support.h"
#include "platform/update/minisign.h"
#include "platform/update/tar_gz_unpack.h"
#include "update_fixtures.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Parses the key, then the signature, and returns the first parse error with a key: or signature:
// prefix. Otherwise it returns the verifier's text, which the tests expect to be empty when the
// signature holds.
std::string verify(const std::string& key_setting, const std::string& signature, const fs::path& file) {
    auto key = update::parse_minisign_key(key_setting);
    if (auto* e = std::get_if<std::string>(&key)) return "key: " + *e;
    auto sig = update::parse_minisign_signature(signature);
    if (auto* e = std::get_if<std::string>(&sig)) return "signature: " + *e;
    return update::verify_minisign_file(std::get<update::MinisignKey>(key), std::get<update::MinisignSignature>(sig),
                                        file.string());
}

void write_file(const fs::path& path, const std::string& bytes) {
    // The temporary stream writes in binary and closes at the end of the statement, so the file is
    // complete before it is signed or verified.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(UpdateSignature, OnlyTheRightKeyOverTheUnchangedArchivePasses) {
    // The signatures come from the installed minisign tool, so the test is skipped, not failed,
    // when that tool is absent.
    if (!test::minisign_available()) GTEST_SKIP() << "minisign is not installed (Debian package minisign)";
    const fs::path dir = test::temp_dir("update-signature");
    // Two key pairs in one folder: ours verifies every case, and theirs signs the archive so its
    // signature can be checked against ours.
    const auto ours = test::make_minisign_pair(dir, "ours");
    const auto theirs = test::make_minisign_pair(dir, "theirs");
    ASSERT_FALSE(ours.setting.empty());
    // minisign writes the key id in the file's comment without leading zeros, so the file (and
    // its base64) is a few characters shorter for one key in sixteen.
    ASSERT_GE(ours.setting.size(), 132u);
    ASSERT_LE(ours.setting.size(), 152u);
    std::string content(200'000, '\0');
    // 200000 bytes whose values vary with position, so each single-byte flip below changes real
    // content.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);
    const fs::path archive = dir / "kelvo-flow.tar.gz";
    write_file(archive, content);
    const std::string prehashed = test::minisign_sign(ours, archive);
    // The same archive is signed in the default prehashed form and in the legacy form, and both
    // must verify with our key.
    const std::string legacy = test::minisign_sign(ours, archive, /*legacy*/ true);
    const std::string foreign = test::minisign_sign(theirs, archive);
    ASSERT_FALSE(prehashed.empty());
    ASSERT_FALSE(legacy.empty());

    struct Case {
        const char* name;
        std::string signature;
        std::string key;
        const char* problem;  // null: passes
    };
    // Half a signature no longer parses, so its error carries the signature: prefix.
    std::string truncated = prehashed.substr(0, prehashed.size() / 2);
    std::string changed_comment = prehashed;
    // Five characters inside the trusted comment change case. The signature still parses, but the
    // comment no longer matches what was signed.
    changed_comment.replace(changed_comment.find("kelvo test archive"), 5, "KELVO");
    // Each case names a substring the error must contain, and a null problem means the result must
    // be empty. The base64 form of the prehashed signature must verify as well as the raw form.
    const Case cases[] = {
        {"prehashed", prehashed, ours.setting, nullptr},
        {"prehashed, as base64", test::base64_of(prehashed), ours.setting, nullptr},
        {"legacy", legacy, ours.setting, nullptr},
        {"another key", foreign, ours.setting, "another key"},
        {"truncated", truncated, ours.setting, "signature:"},
        {"garbage", "\x01\x02 not a signature at all", ours.setting, "signature:"},
        {"trusted comment changed", changed_comment, ours.setting, "trusted comment"},
        {"key is garbage", prehashed, "bm90IGEga2V5", "key:"},
    };
    for (const auto& c : cases) {
        const std::string got = verify(c.key, c.signature, archive);
        if (!c.problem) EXPECT_EQ(got, "") << c.name;
        else EXPECT_NE(got.find(c.problem), std::string::npos) << c.name << ": " << got;
    }

    // One flipped byte anywhere fails both forms.
    for (size_t at : {size_t{0}, content.size() / 2, content.size() - 1}) {
        // The first, middle and last bytes are flipped in turn. Both signature forms must fail
        // each time, which shows the check covers the whole file.
        std::string flipped = content;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        write_file(archive, flipped);
        EXPECT_NE(verify(ours.setting, prehashed, archive), "") << "prehashed, byte " << at;
        EXPECT_NE(verify(ours.setting, legacy, archive), "") << "legacy, byte " << at;
    }
    fs::remove_all(dir);
}

// One refusal case: its name, the archive to build, and the text the error must contain.
struct UnpackCase {
    const char* name;
    test::TarBuilder archive;
    const char* problem;
};

TEST(UpdateArchive, HostileEntriesRefuseTheWholeArchive) {
    const fs::path dir = test::temp_dir("update-unpack");
    const fs::path outside = dir / "outside";
    // A link to the directory itself stays inside, yet writing through it is still refused. Types
    // 1, 3, 4 and 6 are the tar flags for a hard link, a character device, a block device and a
    // FIFO. A repeated name is refused too.
    const UnpackCase cases[] = {
        {"absolute path", test::TarBuilder().file("/tmp/kelvo-evil", "x"), "absolute"},
        {"dot-dot", test::TarBuilder().file("bin/../../outside/evil", "x"), "'..'"},
        {"link out", test::TarBuilder().symlink("bin/out", "../../outside"), "outside"},
        {"absolute link", test::TarBuilder().symlink("bin/sh", "/bin/sh"), "absolute"},
        {"write through a link", test::TarBuilder().symlink("up", ".").file("up/evil", "x"), "through a link"},
        {"hard link", test::TarBuilder().file("a", "x").entry("b", '1', {}, 0644, "a"), "hard link"},
        {"character device", test::TarBuilder().entry("dev/null", '3'), "device"},
        {"block device", test::TarBuilder().entry("dev/sda", '4'), "device"},
        {"pipe", test::TarBuilder().entry("fifo", '6'), "pipe"},
        {"entry twice", test::TarBuilder().file("a", "1").file("a", "2"), "twice"},
    };
    for (const auto& c : cases) {
        const fs::path archive = dir / "a.tar.gz";
        const fs::path into = dir / "into";
        // The target is recreated empty for each case, so files left by one case cannot hide the
        // effect of the next.
        fs::remove_all(into);
        fs::create_directories(into);
        ASSERT_TRUE(c.archive.write(archive));
        const std::string got = update::unpack_tar_gz(archive.string(), into.string(), {});
        EXPECT_NE(got.find(c.problem), std::string::npos) << c.name << ": " << got;
        // Besides the error text, nothing may appear in the sibling folder outside or at the
        // absolute path named in the first case.
        EXPECT_FALSE(fs::exists(outside / "evil")) << c.name;
        EXPECT_FALSE(fs::exists("/tmp/kelvo-evil")) << c.name;
    }
    fs::remove_all(dir);
}

TEST(UpdateArchive, BrokenArchivesAreRefused) {
    const fs::path dir = test::temp_dir("update-broken");
    const fs::path into = dir / "into";
    fs::create_directories(into);
    test::TarBuilder tree;
    tree.file("bin/kelvo-flow", std::string(3000, 'k'), 0755);
    ASSERT_TRUE(tree.write(dir / "good.tar.gz"));
    const std::string gz = test::read_text_file(dir / "good.tar.gz");

    // The uncompressed tar bytes plus 1024 zero bytes are written without gzip, so the error must
    // say not gzip.
    write_file(dir / "plain.tar", tree.bytes + std::string(1024, '\0'));
    write_file(dir / "cut.tar.gz", gz.substr(0, gz.size() / 2));
    // The gzip magic bytes followed by junk get past the first check but then fail to decompress.
    write_file(dir / "garbage.tar.gz", std::string("\x1f\x8b") + std::string(200, 'z'));
    std::string bad_sum = tree.bytes;
    bad_sum[0] = 'B';  // the header's checksum no longer matches
    // The builder takes the altered bytes as its content, so the result is valid gzip around a tar
    // whose first header fails its checksum.
    test::TarBuilder damaged{bad_sum};
    ASSERT_TRUE(damaged.write(dir / "damaged.tar.gz"));
    struct Case {
        const char* file;
        const char* problem;
    };
    // An empty problem matches any text, so the cut and garbage files only need some error. A
    // missing file must say cannot open.
    for (const Case& c : {Case{"plain.tar", "not gzip"}, Case{"cut.tar.gz", ""}, Case{"garbage.tar.gz", ""},
                          Case{"damaged.tar.gz", "damaged header"}, Case{"missing.tar.gz", "cannot open"}}) {
        fs::remove_all(into);
        fs::create_directories(into);
        const std::string got = update::unpack_tar_gz((dir / c.file).string(), into.string(), {});
        EXPECT_NE(got, "") << c.file;
        EXPECT_NE(got.find(c.problem), std::string::npos) << c.file << ": " << got;
    }
    fs::remove_all(dir);
}

TEST(UpdateArchive, LimitsBoundWhatIsWritten) {
    const fs::path dir = test::temp_dir("update-limits");
    test::TarBuilder big;
    big.file("a", std::string(700, 'a')).file("b", std::string(700, 'b'));
    ASSERT_TRUE(big.write(dir / "big.tar.gz"));
    fs::create_directories(dir / "into");
    update::UnpackLimits limits;
    // The two 700-byte files total 1400 bytes, which is over the 1000-byte cap, so unpacking
    // reports a limit.
    limits.unpacked_bytes_max = 1000;
    EXPECT_NE(update::unpack_tar_gz((dir / "big.tar.gz").string(), (dir / "into").string(), limits).find("limit"),
              std::string::npos);
    fs::remove_all(dir / "into");
    fs::create_directories(dir / "into");
    limits = {};
    // Resetting to default limits removes the byte cap, so only the one-entry cap is tested, and
    // the second file exceeds it.
    limits.entries_max = 1;
    EXPECT_NE(update::unpack_tar_gz((dir / "big.tar.gz").string(), (dir / "into").string(), limits).find("too many"),
              std::string::npos);
    fs::remove_all(dir);
}

// The archive is made by the system tar, so the unpacker must read what real tar writes: ./ names,
// directory entries, an executable mode, a relative symlink and a long-name record.
TEST(UpdateArchive, ARealTarOfTheProgramTreeUnpacksWithModesAndLinks) {
    const fs::path dir = test::temp_dir("update-real-tar");
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "lib/kelvo-flow");
    fs::create_directories(tree / "share/kelvo-flow/models");
    write_file(tree / "bin/kelvo-flow", "#!/bin/sh\n");
    fs::permissions(tree / "bin/kelvo-flow", fs::perms(0755));
    write_file(tree / "lib/kelvo-flow/kelvo-flow-desktop.so", std::string(5000, 'x'));
    // The relative link target points back up to the script and must be read back unchanged after
    // unpacking.
    fs::create_symlink("../../bin/kelvo-flow", tree / "lib/kelvo-flow/program");
    // A name longer than 100 bytes takes GNU tar's long-name record.
    const std::string long_name = "share/kelvo-flow/models/" + std::string(120, 'm') + ".bin";
    // The name is 24 + 120 + 4 = 148 bytes, which is past the 100-byte name field of a plain tar
    // header.
    write_file(tree / long_name, "weights");
    auto r = test::run_tool("tar", {"-czf", (dir / "tree.tar.gz").string(), "-C", tree.string(), "."});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::create_directories(dir / "into");
    // An empty result means every entry unpacked. The checks below then compare content, mode,
    // size, link target and the long name.
    ASSERT_EQ(update::unpack_tar_gz((dir / "tree.tar.gz").string(), (dir / "into").string(), {}), "");
    EXPECT_EQ(test::read_text_file(dir / "into/bin/kelvo-flow"), "#!/bin/sh\n");
    // The executable mode must survive unpacking, checked through the owner execute bit.
    EXPECT_TRUE((fs::status(dir / "into/bin/kelvo-flow").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(fs::file_size(dir / "into/lib/kelvo-flow/kelvo-flow-desktop.so"), 5000u);
    EXPECT_EQ(fs::read_symlink(dir / "into/lib/kelvo-flow/program"), "../../bin/kelvo-flow");
    EXPECT_EQ(test::read_text_file(dir / "into" / long_name), "weights");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
