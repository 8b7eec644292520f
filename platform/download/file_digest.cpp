/*
 * Hashes a file with libcrypto by reading it through a raw descriptor in 1 MiB chunks and feeding
 * each chunk to an EVP digest context, then spells the result as lower-case hexadecimal. Every
 * failure returns at once with `error` set and `hex` left empty, and scope guards release the
 * descriptor and the context on each of those returns.
 */
#include "platform/download/file_digest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>

namespace kelvo::platform {

const char* digest_name(DigestKind kind) { return kind == DigestKind::sha1 ? "SHA-1" : "SHA-256"; }

FileDigest file_digest(const std::string& path, DigestKind kind) {
    FileDigest out;
    // O_CLOEXEC keeps the descriptor from being inherited by child processes started while it is
    // open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.error = "cannot read " + path + ": " + std::strerror(errno);
        return out;
    }
    // Closes the descriptor on every return below, the error returns included.
    struct CloseFd {
        int fd;
        ~CloseFd() { ::close(fd); }
    } close_fd{fd};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), kind == DigestKind::sha1 ? EVP_sha1() : EVP_sha256(), nullptr) != 1) {
        out.error = "the digest could not be set up";
        return out;
    }
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried rather than reported as an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = "cannot read " + path + ": " + std::strerror(errno);
            return out;
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) {
        out.error = "the digest could not be finished";
        return out;
    }
    // Each byte becomes two characters, high nibble first: 0x3f gives "3f", so SHA-256's 32 bytes
    // give 64 characters.
    static constexpr char hex_digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < size; ++i) {
        out.hex += hex_digits[digest[i] >> 4];
        out.hex += hex_digits[digest[i] & 0xf];
    }
    return out;
}

}  // namespace kelvo::platform
