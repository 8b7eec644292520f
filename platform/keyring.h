#pragma once
// One place for small secrets: the system keyring (Keychain on macOS, the
// Secret Service on Linux). An item is found by its service and account names.
#include <optional>
#include <string>

namespace kelvo::platform {

struct KeyringRead {
    std::optional<std::string> secret;  // none when there is no such item
    std::string error;                  // why the keyring could not be asked; empty otherwise
};

struct Keyring {
    virtual ~Keyring() = default;
    virtual KeyringRead read(const std::string& service, const std::string& account) = 0;
    // Creates or replaces the item. The error text, or nothing on success.
    virtual std::optional<std::string> write(const std::string& service, const std::string& account,
                                             const std::string& label, const std::string& secret) = 0;
    // Removes the item (no item is no error). The error text, or nothing on success.
    virtual std::optional<std::string> erase(const std::string& service, const std::string& account) = 0;
};

}  // namespace kelvo::platform
