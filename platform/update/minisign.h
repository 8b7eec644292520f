#pragma once
// minisign keys and signatures, checked with libsodium. A public key setting is the base64
// text of a minisign public-key file; a signature is the text of a .minisig file, or its
// base64 text. "ED" signatures sign the BLAKE2b-512 hash of the file (minisign's default),
// "Ed" ones the file itself; the trusted comment's global signature is checked for both.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kelvo::update {

struct MinisignKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> public_key{};
};

struct MinisignSignature {
    bool prehashed = true;  // "ED"; false: "Ed", over the file itself
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;  // after "trusted comment: "
    std::array<uint8_t, 64> global_signature{};
};

// From the base64 text of a public-key file (the release setting), or from the file's own text.
std::variant<MinisignKey, std::string> parse_minisign_key(std::string_view setting);

std::variant<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Empty when the file at `path` carries a good signature by `key`, else why not. Reads the
// file in pieces for a prehashed signature; a legacy one needs the whole file, mapped.
std::string verify_minisign_file(const MinisignKey& key, const MinisignSignature& sig, const std::string& path);

}  // namespace kelvo::update
