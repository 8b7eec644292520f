#pragma once
// Signing in with a code sent by e-mail, and signing out.
#include <string>

#include "cloud/kelvo_server/result.h"

namespace kelvo::account {

// The address as sent: trimmed and in lower case.
std::string normalised_email(const std::string& typed);
// Only the ASCII digits of a typed code, in order ("123 456" gives "123456").
std::string code_digits(const std::string& typed);

cloud::Result send_code(const std::string& email);
// The account status object on success.
cloud::Result verify_code(const std::string& email, const std::string& code);
// Null; "keychain_failed: …" when the keyring kept the session (signed out all the same).
cloud::Result sign_out();

}  // namespace kelvo::account
