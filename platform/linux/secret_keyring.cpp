/*
 * Reads, stores and clears one password per service and account in the Secret Service through
 * libsecret's synchronous calls. Each call holds one process-wide mutex and finds items through a
 * schema keyed by the two string attributes. A GError is turned into its message and then freed. A
 * lookup that finds nothing is an empty read, not an error.
 */
#include "platform/linux/secret_keyring.h"

#include <mutex>

#include <libsecret/secret.h>

namespace kelvo::platform {
namespace {

// The generic schema with the attributes secret-tool uses, so an item can be
// looked at with `secret-tool lookup service S account A`.
const SecretSchema* schema() {
    // This function-local static is initialised once, so every call shares one schema and the
    // returned pointer stays valid. SECRET_SCHEMA_DONT_MATCH_NAME lets items match by their
    // attributes alone, whatever schema name they were stored under.
    static const SecretSchema s = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// libsecret's synchronous calls each spin a main context of their own: one at a time.
std::mutex keyring_mutex;

// Takes ownership of `error` and frees it after copying its message. The fallback is used when
// there is no error, or when the error carries no message.
std::string take_error(GError* error, const char* fallback) {
    if (!error) return fallback;
    std::string text = error->message ? error->message : fallback;
    g_error_free(error);
    return text;
}

}  // namespace

KeyringRead SecretKeyring::read(const std::string& service, const std::string& account) {
    std::lock_guard lock(keyring_mutex);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                                account.c_str(), nullptr);
    if (error) return {std::nullopt, take_error(error, "the keyring could not be read")};
    // With no error and no secret, no item matched: the result is a default KeyringRead.
    if (!secret) return {};
    KeyringRead out{std::string(secret), {}};
    secret_password_free(secret);
    return out;
}

std::optional<std::string> SecretKeyring::write(const std::string& service, const std::string& account,
                                                const std::string& label, const std::string& secret) {
    std::lock_guard lock(keyring_mutex);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                 nullptr, &error, "service", service.c_str(), "account",
                                                 account.c_str(), nullptr);
    // A false result that comes without a GError still reports the fallback text.
    if (!stored || error) return take_error(error, "the keyring did not store the item");
    return std::nullopt;
}

std::optional<std::string> SecretKeyring::erase(const std::string& service, const std::string& account) {
    std::lock_guard lock(keyring_mutex);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                               nullptr);
    if (error) return take_error(error, "the keyring could not remove the item");
    return std::nullopt;
}

}  // namespace kelvo::platform
