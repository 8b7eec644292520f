#pragma once
// The profile, the name, the e-mail preference and account deletion.
#include <string>

#include "cloud/kelvo_server/result.h"

namespace kelvo::account {

cloud::Result profile();
// The account status object, with the new names.
cloud::Result set_name(const std::string& first_name, const std::string& last_name);
// The preference as the service now holds it.
cloud::Result set_email_tips(bool tips);
// Null; "keychain_failed: …" when the keyring kept the session (signed out all the same).
cloud::Result delete_account();

}  // namespace kelvo::account
