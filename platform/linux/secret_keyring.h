#pragma once
// The keyring of a Linux desktop: the Secret Service (gnome-keyring, KWallet)
// through libsecret. Without a Secret Service on the session bus every
// operation fails with libsecret's error; nothing falls back to a file.
#include "platform/keyring.h"

namespace kelvo::platform {

struct SecretKeyring final : Keyring {
    KeyringRead read(const std::string& service, const std::string& account) override;
    std::optional<std::string> write(const std::string& service, const std::string& account, const std::string& label,
                                     const std::string& secret) override;
    std::optional<std::string> erase(const std::string& service, const std::string& account) override;
};

}  // namespace kelvo::platform
