/*
 * Keeps secrets in a map keyed by service and account, with each method under one mutex. A failure
 * set by a test makes read, write and erase fail before they touch the map, and a separate erase
 * failure affects only erase. stored and put bypass both failures, and put is not counted as a
 * write.
 */
#include "platform/sim/sim_keyring.h"

namespace kelvo::platform {

KeyringRead SimKeyring::read(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    // The general failure is checked first, so it wins over an erase failure.
    if (failure_) return {std::nullopt, *failure_};
    auto it = items_.find({service, account});
    // A missing item is an empty read with no error, which is distinct from a failure.
    if (it == items_.end()) return {};
    return {it->second, {}};
}

std::optional<std::string> SimKeyring::write(const std::string& service, const std::string& account,
                                             const std::string&, const std::string& secret) {
    std::lock_guard lock(mutex_);
    if (failure_) return failure_;
    items_[{service, account}] = secret;
    // Only writes that succeed are counted.
    ++writes_;
    return std::nullopt;
}

std::optional<std::string> SimKeyring::erase(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    if (failure_) return failure_;
    if (erase_failure_) return erase_failure_;
    // Erasing an item that is not stored still succeeds.
    items_.erase({service, account});
    return std::nullopt;
}

void SimKeyring::set_failure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

void SimKeyring::set_erase_failure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    erase_failure_ = std::move(error);
}

std::optional<std::string> SimKeyring::stored(const std::string& service, const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void SimKeyring::put(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard lock(mutex_);
    items_[{service, account}] = secret;
}

int SimKeyring::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

}  // namespace kelvo::platform
