#pragma once
// The pieces of Google sign-in that are plain text: the PKCE pair (S256),
// percent-encoding and the authorise address.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::account {

struct Pkce {
    std::string verifier;   // 48 random bytes in unpadded base64url: 64 characters
    std::string challenge;  // unpadded base64url of the verifier's SHA-256: 43 characters
};

std::string base64url(std::string_view bytes);
std::string pkce_challenge(std::string_view verifier);
// Nothing when no random bytes could be had.
std::optional<Pkce> make_pkce();

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percent_encode(std::string_view text);
// %XX sequences decoded; anything else, broken sequences included, kept as it is.
std::string percent_decode(std::string_view text);

// "http://127.0.0.1:{port}/auth/callback"
std::string loopback_redirect(int port);
// AUTH/auth/v1/authorize?provider=google&redirect_to=…&code_challenge=…&code_challenge_method=s256
std::string authorise_url(const std::string& auth_base, int port, const std::string& challenge);

}  // namespace kelvo::account
