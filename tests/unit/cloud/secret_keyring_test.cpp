// The Secret Service keyring. These tests need a session bus of their own, so
// they run from secret_service_session.sh (a ctest of its own) and skip in the
// plain test run: KELVO_SECRET_SERVICE says whether a Secret Service is there.
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/handle.h"
#include "cloud/account/session.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/secret_keyring.h"

namespace kelvo {
namespace {

// The keyring calls take std::string, so the session's service and account names are copied once
// here.
const std::string service(account::keyring_service);
const std::string account_name(account::keyring_account);

// An unset variable reads as "", which matches neither "present" nor "absent", so every test below
// skips.
std::string secret_service() {
    const char* v = std::getenv("KELVO_SECRET_SERVICE");
    return v ? v : "";
}

struct SecretKeyring : ::testing::Test {
    platform::SecretKeyring keyring;
    // The session reaches the keyring through the application handle.
    void use_for_the_session() {
        app::Handle h;
        h.keyring = &keyring;
        app::set_handle(h);
        account::reset_session_for_tests();
    }
    // The handle points at the fixture's own keyring member. Clearing it keeps later tests from
    // reaching an object that is about to be destroyed.
    void TearDown() override {
        app::set_handle({});
        account::reset_session_for_tests();
    }
};

TEST_F(SecretKeyring, StoresReplacesAndRemovesTheItem) {
    if (secret_service() != "present") GTEST_SKIP() << "needs the Secret Service of secret_service_session.sh";
    // write and erase test false on success. Erasing an item that is not there also succeeds.
    EXPECT_FALSE(keyring.erase(service, account_name));
    EXPECT_FALSE(keyring.read(service, account_name).secret);
    EXPECT_FALSE(keyring.write(service, account_name, "Kelvo Flow session", R"({"access_token":"one"})"));
    // A second write to the same service and account replaces the first secret.
    EXPECT_FALSE(keyring.write(service, account_name, "Kelvo Flow session", R"({"access_token":"two"})"));
    auto read = keyring.read(service, account_name);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.secret, R"({"access_token":"two"})");
    // Found by the attributes other tools use, too.
    platform::PosixProcessRunner runner;
    // An outside tool finds the secret by the service and account attributes alone.
    auto lookup = runner.run({"secret-tool", {"lookup", "service", service, "account", account_name}, std::nullopt, true});
    EXPECT_EQ(lookup.out, R"({"access_token":"two"})");
    EXPECT_FALSE(keyring.erase(service, account_name));
    EXPECT_FALSE(keyring.read(service, account_name).secret);
}

TEST_F(SecretKeyring, ASessionSavedThereIsReadBackAfterARestart) {
    if (secret_service() != "present") GTEST_SKIP() << "needs the Secret Service of secret_service_session.sh";
    use_for_the_session();
    const account::Session saved{"acc", "ref", 1767607200, "ada@example.com", "u-1", "Ada", "Lovelace"};
    account::save_session(saved);
    // Resetting forces current_session() to load from the keyring instead of memory.
    account::reset_session_for_tests();
    EXPECT_EQ(account::current_session(), saved);
    account::clear_session();
    account::reset_session_for_tests();
    EXPECT_FALSE(account::current_session());
}

TEST_F(SecretKeyring, WithoutASecretServiceEveryOperationFailsAndTheSessionStaysInMemory) {
    if (secret_service() != "absent") GTEST_SKIP() << "needs the bare bus of secret_service_session.sh";
    auto read = keyring.read(service, account_name);
    EXPECT_FALSE(read.secret);
    EXPECT_NE(read.error, "");
    // Without a Secret Service, write and erase both report a failure.
    EXPECT_TRUE(keyring.write(service, account_name, "Kelvo Flow session", "{}"));
    EXPECT_TRUE(keyring.erase(service, account_name));

    use_for_the_session();
    const account::Session saved{"tok-acc-77", "tok-ref-77", 1767607200, "", "", "", ""};
    ::testing::internal::CaptureStdout();
    account::save_session(saved);
    auto log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("[account] couldn't save the session in the Keychain: ", 0), 0u) << log;
    // Both tokens start with "tok-", so this search proves neither one leaks into the log.
    EXPECT_EQ(log.find("tok-"), std::string::npos);
    // The failed save still keeps the session in memory.
    EXPECT_EQ(account::current_session(), saved);
}

}  // namespace
}  // namespace kelvo
