#pragma once
// Digests of a file's bytes (OpenSSL's libcrypto), as lower-case hexadecimal, for checking what
// was downloaded against a published checksum.
#include <string>

namespace kelvo::platform {

enum class DigestKind { sha1, sha256 };

struct FileDigest {
    std::string hex;    // empty on failure
    std::string error;  // why the file could not be read
};

FileDigest file_digest(const std::string& path, DigestKind kind);

// "SHA-1" or "SHA-256".
const char* digest_name(DigestKind kind);

}  // namespace kelvo::platform
