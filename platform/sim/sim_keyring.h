#pragma once
// A keyring in memory, with failures on demand.
#include <map>
#include <mutex>
#include <utility>

#include "platform/keyring.h"

namespace kelvo::platform {

class SimKeyring final : public Keyring {
public:
    KeyringRead read(const std::string& service, const std::string& account) override;
    std::optional<std::string> write(const std::string& service, const std::string& account, const std::string& label,
                                     const std::string& secret) override;
    std::optional<std::string> erase(const std::string& service, const std::string& account) override;

    // Every later operation fails with `error` (nothing: they work again).
    void set_failure(std::optional<std::string> error);
    // Only removals fail with `error`, as with an item the keyring refuses to delete.
    void set_erase_failure(std::optional<std::string> error);
    // The stored secret, as a test sees it, or nothing.
    std::optional<std::string> stored(const std::string& service, const std::string& account) const;
    void put(const std::string& service, const std::string& account, const std::string& secret);
    int writes() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    std::optional<std::string> failure_;
    std::optional<std::string> erase_failure_;
    int writes_ = 0;
};

}  // namespace kelvo::platform
