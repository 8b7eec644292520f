/*
 * Unpacks a gzip-compressed tar into `folder`, one 512-byte header at a time, reading through the
 * TarGz wrapper over zlib. Each header must pass its checksum and counts toward the entry limit.
 * GNU long-name and long-link records ('L', 'K') and pax records ('x') set a pending name and link
 * that apply only to the next real entry. That entry's path goes through clean_entry_path, then it
 * becomes a folder, regular file or symbolic link. tar_make_parents runs before each write so no
 * parent is a link or file. The first refused entry returns its reason at once, and nothing after
 * it is read.
 */
#include "platform/update/tar_gz_unpack.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "platform/update/tar_entry.h"

namespace kelvo::update {
namespace {

constexpr size_t tar_block = 512;
constexpr size_t tar_meta_limit = 64 * 1024;  // long names and pax records
constexpr size_t tar_copy_chunk = 64 * 1024;

// Owns the gzFile; gzclose also closes the descriptor given to gzdopen, so every return from
// unpack_tar_gz after gzdopen releases the archive's descriptor.
struct TarGz {
    gzFile gz = nullptr;
    ~TarGz() {
        if (gz) gzclose(gz);
    }
    // True when exactly `n` bytes were read.
    bool read(void* into, size_t n, std::string& error) {
        auto* p = static_cast<char*>(into);
        while (n > 0) {
            // gzread takes an unsigned count and returns an int, so each request is capped at 2^30
            // bytes to keep the returned count a positive int.
            const unsigned ask = static_cast<unsigned>(std::min<size_t>(n, 1u << 30));
            const int got = gzread(gz, p, ask);
            if (got < 0) {
                int code = 0;
                const char* text = gzerror(gz, &code);
                error = std::string("the archive cannot be read: ") + (text ? text : "gzip error");
                return false;
            }
            // Zero bytes while more are owed means the compressed stream ended before the tar data
            // did.
            if (got == 0) {
                error = "the archive is cut short";
                return false;
            }
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
};

// A first byte of exactly 0x80 marks a big-endian base-256 value in the remaining bytes; other
// high-bit leading bytes are refused. Otherwise the field is octal after leading spaces and may
// end in spaces or NULs: "0000644\0" gives 420. At least one digit is required.
bool tar_parse_number(const char* field, size_t len, uint64_t& out) {
    const auto* u = reinterpret_cast<const unsigned char*>(field);
    if (u[0] & 0x80) {  // GNU base-256
        if (u[0] != 0x80) return false;
        out = 0;
        for (size_t i = 1; i < len; ++i) {
            // A 12-byte field carries 11 value bytes, more than 64 bits, so any shift that would
            // push out a nonzero top byte is refused.
            if (out >> 56) return false;
            out = (out << 8) | u[i];
        }
        return true;
    }
    size_t i = 0;
    while (i < len && field[i] == ' ') ++i;
    out = 0;
    bool any = false;
    for (; i < len && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Stops before the next multiply by 8 could pass 64 bits.
        if (out >> 60) return false;
        out = out * 8 + static_cast<uint64_t>(field[i] - '0');
        any = true;
    }
    for (; i < len; ++i)
        if (field[i] != ' ' && field[i] != '\0') return false;
    return any;
}

std::string tar_field(const char* field, size_t len) { return std::string(field, strnlen(field, len)); }

// The stored checksum is the byte sum of the whole header, with its own 8 bytes at offset 148
// counted as spaces.
bool tar_checksum_ok(const std::array<char, tar_block>& h) {
    uint64_t stored = 0;
    if (!tar_parse_number(h.data() + 148, 8, stored)) return false;
    uint64_t sum = 0;
    for (size_t i = 0; i < tar_block; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    return sum == stored;
}

// Pax records "LEN key=value\n": only the path and the link's target matter here.
bool tar_read_pax(const std::string& data, std::string& path, std::string& link) {
    // LEN counts the whole record, including its digits, the space and the newline: "12
    // path=a/b\n" is 12 bytes. Later records overwrite earlier ones, and keys other than path and
    // linkpath are ignored.
    size_t at = 0;
    while (at < data.size()) {
        size_t space = data.find(' ', at);
        if (space == std::string::npos) return false;
        uint64_t len = 0;
        for (size_t i = at; i < space; ++i) {
            // Any length above the data size is refused anyway, so stopping there also keeps the
            // digit loop from overflowing.
            if (data[i] < '0' || data[i] > '9' || len > data.size()) return false;
            len = len * 10 + static_cast<uint64_t>(data[i] - '0');
        }
        // The length must reach past the space, stay within the data and end on '\n'; the record
        // text taken next excludes that newline.
        if (len <= space - at || at + len > data.size() || data[at + len - 1] != '\n') return false;
        const std::string record = data.substr(space + 1, at + len - space - 2);
        const size_t eq = record.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = record.substr(0, eq);
        if (key == "path") path = record.substr(eq + 1);
        else if (key == "linkpath") link = record.substr(eq + 1);
        at += len;
    }
    return true;
}

std::string tar_errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Every folder above `clean` exists inside `root` as a real folder (made when missing),
// never reached through a link.
std::string tar_make_parents(const std::string& root, const std::string& clean) {
    // Uses lstat, so an existing link at any parent is refused rather than followed. "a/b/c"
    // checks root/a, then root/a/b; the last component is left to the caller.
    size_t at = 0;
    while ((at = clean.find('/', at)) != std::string::npos) {
        const std::string dir = root + "/" + clean.substr(0, at);
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return "an entry is written through a link or a file: " + clean;
        } else if (errno != ENOENT || ::mkdir(dir.c_str(), 0755) != 0) {
            return tar_errno("cannot make a folder for " + clean);
        }
        ++at;
    }
    return {};
}

// Rounds up to whole blocks: 0 gives 0, 1 gives 512, 512 gives 512.
uint64_t tar_padded(uint64_t size) { return (size + tar_block - 1) / tar_block * tar_block; }

// Reads past exactly `size` bytes.
std::string tar_skip(TarGz& in, uint64_t size, std::string& error) {
    // Returns the read error, or an empty string once all `size` bytes are consumed.
    std::vector<char> buffer(tar_copy_chunk);
    uint64_t left = size;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), n, error)) return error;
        left -= n;
    }
    return {};
}

// O_EXCL with O_NOFOLLOW fails on any existing name, including a link already placed there. After
// copying exactly `size` bytes, it skips the block padding so the stream lands on the next header.
std::string tar_write_file(TarGz& in, const std::string& target, uint64_t size, mode_t mode) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno == EEXIST ? "an entry appears twice" : tar_errno("cannot write an entry");
    std::vector<char> buffer(tar_copy_chunk);
    uint64_t left = size;
    std::string error;
    while (left > 0 && error.empty()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), n, error)) break;
        for (size_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, n - done);
            // A write interrupted by a signal is retried for the same bytes.
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = tar_errno("cannot write an entry");
                break;
            }
            done += static_cast<size_t>(w);
        }
        // The loop condition checks `error`, so a write failure ends the copy after this chunk.
        left -= n;
    }
    if (::close(fd) != 0 && error.empty()) error = tar_errno("cannot write an entry");
    if (!error.empty()) return error;
    // Padding to the next block: a size of 700 leaves 188 bytes in its last block, so 324 are
    // skipped; a size of 512 skips none.
    const uint64_t pad = (tar_block - size % tar_block) % tar_block;
    return pad ? tar_skip(in, pad, error) : std::string();
}

}  // namespace

std::string unpack_tar_gz(const std::string& archive_path, const std::string& folder, const UnpackLimits& limits) {
    // The descriptor is opened separately so the gzip magic can be checked first; zlib's gzread
    // would otherwise pass non-gzip data through unchanged.
    const int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tar_errno("cannot open the archive");
    unsigned char magic[2] = {0, 0};
    if (::pread(fd, magic, 2, 0) != 2 || magic[0] != 0x1f || magic[1] != 0x8b) {
        ::close(fd);
        return "the archive is not gzip-compressed";
    }
    TarGz in;
    // Once gzdopen succeeds, the descriptor belongs to in.gz and must not be closed here again.
    in.gz = gzdopen(fd, "rb");
    if (!in.gz) {
        ::close(fd);
        return "the archive cannot be read";
    }
    std::string error;
    std::string long_name, long_link;
    uint64_t entries = 0, unpacked = 0;
    while (true) {
        std::array<char, tar_block> h{};
        if (!in.read(h.data(), h.size(), error)) return error;
        // The first all-zero block ends the archive; a second end block and anything after it are
        // never read.
        if (std::all_of(h.begin(), h.end(), [](char c) { return c == 0; })) return {};  // the end marker
        if (!tar_checksum_ok(h)) return "the archive has a damaged header";
        // Metadata records count too, so long-name and pax headers also use up entries_max.
        if (++entries > limits.entries_max) return "the archive has too many entries";
        uint64_t size = 0;
        if (!tar_parse_number(h.data() + 124, 12, size)) return "the archive has a bad entry size";
        const char type = h[156];

        // The record data is read into memory and its padding skipped. `continue` keeps long_name
        // and long_link pending for the next header.
        if (type == 'L' || type == 'K' || type == 'x') {
            if (size > tar_meta_limit) return "the archive has an oversized name record";
            std::string data(static_cast<size_t>(size), '\0');
            if (!in.read(data.data(), data.size(), error)) return error;
            // Same padding formula as in tar_write_file.
            if (auto e = tar_skip(in, (tar_block - size % tar_block) % tar_block, error); !e.empty()) return e;
            // A pax path or linkpath overwrites any earlier 'L' or 'K' value.
            if (type == 'L') long_name = tar_field(data.data(), data.size());
            else if (type == 'K') long_link = tar_field(data.data(), data.size());
            else if (!tar_read_pax(data, long_name, long_link)) return "the archive has a bad pax record";
            continue;
        }
        if (type == 'g') {  // global pax settings: nothing here needs them
            // The data is skipped whole, padding included, via tar_padded.
            if (auto e = tar_skip(in, tar_padded(size), error); !e.empty()) return e;
            continue;
        }

        // Name precedence: a pending long name, else the 100-byte header name with the 155-byte
        // prefix at offset 345 when the magic at offset 257 reads ustar.
        std::string name = long_name;
        if (name.empty()) {
            name = tar_field(h.data(), 100);
            const bool ustar = std::memcmp(h.data() + 257, "ustar", 5) == 0;
            const std::string prefix = ustar ? tar_field(h.data() + 345, 155) : std::string();
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        const std::string link = long_link.empty() ? tar_field(h.data() + 157, 100) : long_link;
        // Cleared so a pending long name or link applies to this one entry only.
        long_name.clear();
        long_link.clear();

        EntryPath entry = clean_entry_path(name);
        if (!entry.problem.empty()) return entry.problem;
        uint64_t mode = 0;
        // An unreadable mode field falls back to 0644 rather than refusing the entry.
        if (!tar_parse_number(h.data() + 100, 8, mode)) mode = 0644;

        // A folder whose path cleans to empty (such as "./") is skipped. An existing folder is
        // accepted, but an existing file or link at the name is not.
        if (type == '5') {
            if (size != 0) return "a folder entry carries data";
            if (entry.path.empty()) continue;
            if (auto e = tar_make_parents(folder, entry.path); !e.empty()) return e;
            const std::string target = folder + "/" + entry.path;
            struct stat st {};
            if (::lstat(target.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return "an entry appears twice";
            } else if (::mkdir(target.c_str(), 0755) != 0) {
                return tar_errno("cannot make a folder");
            }
            continue;
        }
        // Every entry type other than a folder needs a non-empty path.
        if (entry.path.empty()) return "an entry would replace the folder itself";
        // '0', '\0' and '7' are written as regular files. The byte total is checked before any
        // data is written. The mode keeps rwx for the owner and r-x for others, with owner read
        // and write forced: 04777 becomes 0755 and 0444 becomes 0644.
        if (type == '0' || type == '\0' || type == '7') {
            unpacked += size;
            if (unpacked > limits.unpacked_bytes_max) return "the archive unpacks to more than the limit";
            if (auto e = tar_make_parents(folder, entry.path); !e.empty()) return e;
            // Only the permission bits that make sense for a program: no set-id, nothing writable by others.
            if (auto e = tar_write_file(in, folder + "/" + entry.path, size, static_cast<mode_t>(mode & 0755) | 0600);
                !e.empty())
                return e;
            continue;
        }
        if (type == '2') {
            if (size != 0) return "a link entry carries data";
            // The target is checked against the entry's place before anything is made; the link is
            // created with the target text exactly as stored.
            if (auto problem = link_target_problem(entry.path, link); !problem.empty()) return problem;
            if (auto e = tar_make_parents(folder, entry.path); !e.empty()) return e;
            // symlink fails with EEXIST on any existing name, so a repeated entry is reported
            // rather than replaced.
            if (::symlink(link.c_str(), (folder + "/" + entry.path).c_str()) != 0)
                return errno == EEXIST ? "an entry appears twice" : tar_errno("cannot make a link");
            continue;
        }
        // Every remaining type refuses the archive; the type byte appears in the message only when
        // printable.
        if (type == '1') return "the archive holds a hard link";
        if (type == '3' || type == '4') return "the archive holds a device file";
        if (type == '6') return "the archive holds a pipe";
        return std::string("the archive holds an entry of unknown type '") + (type >= 0x20 && type < 0x7f ? type : '?') + "'";
    }
}

}  // namespace kelvo::update
