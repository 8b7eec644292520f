#pragma once
// What the updater's tests share: minisign key pairs and signatures made with Debian's own
// minisign tool, and .tar.gz archives written entry by entry (so a test can write the
// hostile ones a real tar refuses to make).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sodium.h>
#include <zlib.h>

#include "platform/linux/posix_process_runner.h"

namespace kelvo::test {

// Runs a tool and waits for it.
inline platform::ProcessResult run_tool(const std::string& program, std::vector<std::string> args) {
    platform::ProcessRequest request;
    request.program = program;
    request.args = std::move(args);
    platform::PosixProcessRunner runner;
    return runner.run(request);
}

inline bool minisign_available() { return std::filesystem::exists("/usr/bin/minisign"); }

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string base64_of(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

struct MinisignPair {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
    std::string setting;  // base64 of the public-key file, as the release setting holds it
};

// A key pair without a password, made by the minisign tool in `dir`.
inline MinisignPair make_minisign_pair(const std::filesystem::path& dir, const std::string& name) {
    MinisignPair pair{dir / (name + ".pub"), dir / (name + ".key"), {}};
    auto r = run_tool("/usr/bin/minisign",
                      {"-G", "-W", "-f", "-p", pair.public_file.string(), "-s", pair.secret_file.string()});
    if (r.exit_code != 0) return pair;
    pair.setting = base64_of(read_text_file(pair.public_file));
    return pair;
}

// The .minisig text for `file` (prehashed, or legacy with -l).
inline std::string minisign_sign(const MinisignPair& pair, const std::filesystem::path& file, bool legacy = false) {
    const auto sig = file.string() + ".minisig";
    std::vector<std::string> args{"-S", "-s", pair.secret_file.string(), "-m", file.string(), "-x", sig,
                                  "-t", "kelvo test archive"};
    if (legacy) args.insert(args.begin() + 1, "-l");
    auto r = run_tool("/usr/bin/minisign", args);
    if (r.exit_code != 0) return {};
    return read_text_file(sig);
}

// A tar stream written header by header (ustar), gzip-compressed on write.
struct TarBuilder {
    std::string bytes;

    static void put_octal(char* field, size_t len, uint64_t value) {
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
            value >>= 3;
        } while (value);
        while (digits.size() < len - 1) digits.insert(digits.begin(), '0');
        std::memcpy(field, digits.data(), len - 1);
        field[len - 1] = '\0';
    }

    TarBuilder& entry(const std::string& name, char type, const std::string& data = {}, uint64_t mode = 0644,
                      const std::string& link = {}) {
        char h[512] = {};
        std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
        put_octal(h + 100, 8, mode);
        put_octal(h + 108, 8, 0);
        put_octal(h + 116, 8, 0);
        put_octal(h + 124, 12, data.size());
        put_octal(h + 136, 12, 0);
        h[156] = type;
        std::memcpy(h + 157, link.data(), std::min<size_t>(link.size(), 100));
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        put_octal(h + 148, 7, sum);
        h[155] = ' ';
        bytes.append(h, 512);
        bytes.append(data);
        bytes.append((512 - data.size() % 512) % 512, '\0');
        return *this;
    }
    TarBuilder& file(const std::string& name, const std::string& data, uint64_t mode = 0644) {
        return entry(name, '0', data, mode);
    }
    TarBuilder& dir(const std::string& name) { return entry(name, '5', {}, 0755); }
    TarBuilder& symlink(const std::string& name, const std::string& target) { return entry(name, '2', {}, 0777, target); }

    // Ends the archive and writes it gzip-compressed.
    bool write(const std::filesystem::path& path) const {
        std::string all = bytes + std::string(1024, '\0');
        gzFile gz = gzopen(path.c_str(), "wb");
        if (!gz) return false;
        const bool ok = gzwrite(gz, all.data(), static_cast<unsigned>(all.size())) == static_cast<int>(all.size());
        return gzclose(gz) == Z_OK && ok;
    }
};

}  // namespace kelvo::test
