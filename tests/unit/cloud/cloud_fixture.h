#pragma once
// The cloud commands installed over the sim platform, talking to a stand-in
// that plays the cloud service, the auth service and the web site at once.
#include <gtest/gtest.h>

#include "app/bridge/handlers.h"
#include "cloud/account/session.h"
#include "app/command_modules.h"
#include "cloud/kelvo_server/device_id.h"
#include "cloud/kelvo_server/endpoints.h"
#include "cloud/kelvo_server/http_client.h"
#include "platform/sim/sim_keyring.h"
#include "stand_in.h"
#include "../test_support.h"

namespace kelvo::test {

inline constexpr const char* test_device_id = "d3v1ce";
inline constexpr const char* test_auth_key = "sb_publishable_test_key";
// The sim clock's wall time at start, in Unix seconds.
inline constexpr uint64_t sim_start = 1767603600;

struct CloudTest : SimApp {
    StandIn service;
    platform::SimKeyring keyring;

    void SetUp() override {
        SimApp::SetUp();
        app::Handle h = app::handle();
        h.keyring = &keyring;
        app::set_handle(h);
        cloud::set_endpoints_for_tests(
            cloud::Endpoints{service.origin(), service.origin(), test_auth_key, service.origin()});
        cloud::set_device_id_for_tests(std::string(test_device_id));
        account::reset_session_for_tests();
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
    }
    void TearDown() override {
        bridge::clear_handlers_for_tests();
        http::set_request_tap({});
        account::reset_session_for_tests();
        cloud::set_device_id_for_tests(std::nullopt);
        cloud::set_endpoints_for_tests(std::nullopt);
        service.stop();
        SimApp::TearDown();
    }

    // A session valid for an hour of sim time.
    static account::Session session(const std::string& access = "acc-1", const std::string& refresh = "ref-1") {
        return {access, refresh, sim_start + 3600, "ada@example.com", "user-1", "Ada", "Lovelace"};
    }
    void sign_in(const account::Session& s = session()) {
        keyring.put(std::string(account::keyring_service), std::string(account::keyring_account),
                    account::session_to_keyring_text(s));
        account::reset_session_for_tests();
    }

    // Calls a command with standard output captured: {answer, log}.
    std::pair<bridge::Answer, std::string> logged_call(const std::string& name, const nlohmann::ordered_json& args) {
        ::testing::internal::CaptureStdout();
        auto a = call(name, args);
        return {a, ::testing::internal::GetCapturedStdout()};
    }
};

}  // namespace kelvo::test
