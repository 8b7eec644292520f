/*
 * Reads minisign public keys and signatures, given either as file text or as the base64 of that
 * text, and checks an archive on disk against them with libsodium's Ed25519. parse_minisign_key
 * and parse_minisign_signature produce the fixed-size fields that verify_minisign_file compares.
 * It checks the key ids first, then the signature over the file's bytes (or over their BLAKE2b
 * hash when prehashed), then the global signature that binds the trusted comment. Each step
 * returns an error text rather than throwing, and an empty text means success.
 */
#include "platform/update/minisign.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <sodium.h>

namespace kelvo::update {
namespace {

// Key and signature texts longer than this are refused before any decoding.
constexpr size_t minisign_text_limit = 4096;
constexpr size_t minisign_read_chunk = 64 * 1024;

std::vector<std::string_view> minisign_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Lines may end in CRLF; a final newline adds no empty line, since the loop stops once the
        // text is used up.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool minisign_base64(std::string_view text, std::vector<uint8_t>& out) {
    // Decoded base64 is never longer than its text, so this size suffices; the end check refuses
    // input with trailing characters.
    out.assign(text.size(), 0);
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return false;
    out.resize(len);
    return true;
}

// The text of a minisign file, given either as itself or as its base64.
std::string minisign_file_text(std::string_view given) {
    if (given.rfind("untrusted comment:", 0) == 0) return std::string(given);
    std::vector<uint8_t> bytes;
    // Undecodable text becomes empty, which then fails the caller's line checks.
    if (!minisign_base64(given, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

std::string minisign_errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closes the descriptor whichever path the verification returns by.
struct MinisignFd {
    int fd = -1;
    ~MinisignFd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::variant<MinisignKey, std::string> parse_minisign_key(std::string_view setting) {
    if (setting.size() > minisign_text_limit) return std::string("the public key is too long");
    const std::string text = minisign_file_text(setting);
    auto lines = minisign_lines(text);
    if (lines.size() < 2 || lines[0].rfind("untrusted comment:", 0) != 0)
        return std::string("the public key is not a minisign public-key file");
    std::vector<uint8_t> raw;
    // The 42 decoded bytes are the two algorithm bytes "Ed", an 8-byte key id and a 32-byte public
    // key.
    if (!minisign_base64(lines[1], raw) || raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd')
        return std::string("the public key is not a minisign Ed25519 key");
    MinisignKey key;
    std::memcpy(key.key_id.data(), raw.data() + 2, 8);
    std::memcpy(key.public_key.data(), raw.data() + 10, 32);
    return key;
}

std::variant<MinisignSignature, std::string> parse_minisign_signature(std::string_view given) {
    if (given.size() > minisign_text_limit) return std::string("the signature is too long");
    const std::string text = minisign_file_text(given);
    auto lines = minisign_lines(text);
    if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0)
        return std::string("the signature is not a minisign signature file");
    std::vector<uint8_t> raw;
    // The 74 decoded bytes are the algorithm "Ed" or "ED" (prehashed), an 8-byte key id and a
    // 64-byte signature.
    if (!minisign_base64(lines[1], raw) || raw.size() != 74 || raw[0] != 'E' || (raw[1] != 'D' && raw[1] != 'd'))
        return std::string("the signature line is not a minisign Ed25519 signature");
    MinisignSignature sig;
    sig.prehashed = raw[1] == 'D';
    std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
    std::memcpy(sig.signature.data(), raw.data() + 10, 64);
    constexpr std::string_view trusted = "trusted comment: ";
    if (lines[2].rfind(trusted, 0) != 0) return std::string("the signature has no trusted comment");
    sig.trusted_comment = std::string(lines[2].substr(trusted.size()));
    // raw is reused here; the fourth line is the global signature, which must decode to 64 bytes.
    if (!minisign_base64(lines[3], raw) || raw.size() != 64)
        return std::string("the signature's global signature is not 64 bytes");
    std::memcpy(sig.global_signature.data(), raw.data(), 64);
    return sig;
}

std::string verify_minisign_file(const MinisignKey& key, const MinisignSignature& sig, const std::string& path) {
    if (sodium_init() < 0) return "libsodium cannot start";
    // Checked before the file is opened, so a key mismatch is reported without reading the
    // archive.
    if (key.key_id != sig.key_id) return "the archive is signed by another key";
    MinisignFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return minisign_errno_text("cannot open the archive");
    bool good = false;
    if (sig.prehashed) {
        crypto_generichash_state state;
        std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
        // Prehashed signatures cover the 64-byte BLAKE2b hash of the whole file, read in 64 KiB
        // pieces so the file is never held in memory at once.
        crypto_generichash_init(&state, nullptr, 0, hash.size());
        std::vector<uint8_t> buffer(minisign_read_chunk);
        while (true) {
            const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
            // A read interrupted by a signal is retried.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return minisign_errno_text("cannot read the archive");
            if (n == 0) break;
            crypto_generichash_update(&state, buffer.data(), static_cast<size_t>(n));
        }
        crypto_generichash_final(&state, hash.data(), hash.size());
        good = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.public_key.data()) == 0;
    } else {
        struct stat st {};
        if (::fstat(file.fd, &st) != 0) return minisign_errno_text("cannot read the archive");
        const size_t size = static_cast<size_t>(st.st_size);
        // An empty file is verified as an empty message, since mapping zero bytes would fail.
        if (size == 0) {
            good = crypto_sign_verify_detached(sig.signature.data(), nullptr, 0, key.public_key.data()) == 0;
        } else {
            void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
            if (map == MAP_FAILED) return minisign_errno_text("cannot map the archive");
            good = crypto_sign_verify_detached(sig.signature.data(), static_cast<const unsigned char*>(map), size,
                                               key.public_key.data()) == 0;
            ::munmap(map, size);
        }
    }
    if (!good) return "the archive's signature does not match";
    // The global signature covers the 64 signature bytes followed by the trusted comment, so an
    // altered trusted comment is caught even when the file's signature matches.
    std::vector<uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.public_key.data()) != 0)
        return "the signature's trusted comment does not match";
    return {};
}

}  // namespace kelvo::update
