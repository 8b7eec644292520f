/*
 * Builds the plain-text parts of Google sign-in with libsodium: make_pkce base64url-encodes fresh
 * random bytes as the verifier and hashes it through pkce_challenge into the S256 challenge, and
 * authorise_url puts the percent-encoded loopback redirect and that challenge into the authorise
 * address.
 */
#include "cloud/account/pkce.h"

#include <sodium.h>

namespace kelvo::account {
namespace {

// 48 random bytes make a verifier of 64 base64url characters.
constexpr size_t verifier_random_bytes = 48;

}  // namespace

std::string base64url(std::string_view bytes) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // libsodium's length includes a terminating NUL, so the resize below cuts the string back at
    // it: 48 bytes reserve 65 characters and leave 64.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string pkce_challenge(std::string_view verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The 32-byte SHA-256 digest encodes to 43 characters without padding.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::optional<Pkce> make_pkce() {
    if (sodium_init() < 0) return std::nullopt;
    std::string bytes(verifier_random_bytes, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    Pkce p;
    p.verifier = base64url(bytes);
    // The raw random bytes are wiped once encoded; the verifier string still holds their encoded
    // form.
    sodium_memzero(bytes.data(), bytes.size());
    p.challenge = pkce_challenge(p.verifier);
    return p;
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high and low nibbles index the hex table: ':' (0x3A) becomes %3A and '/' becomes
            // %2F.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' is an escape only when two hex digits follow; otherwise, as in "%4G", the '%' is
        // copied and scanning goes on at the next character.
        if (text[i] == '%' && i + 2 < text.size() && value(text[i + 1]) >= 0 && value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string loopback_redirect(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/auth/callback"; }

std::string authorise_url(const std::string& auth_base, int port, const std::string& challenge) {
    // The redirect is encoded so its ':' and '/' don't split the query; the challenge is not,
    // since base64url uses only unreserved characters.
    return auth_base + "/auth/v1/authorize?provider=google&redirect_to=" + percent_encode(loopback_redirect(port)) +
           "&code_challenge=" + challenge + "&code_challenge_method=s256";
}

}  // namespace kelvo::account
