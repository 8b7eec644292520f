#include "cloud/commands.h"

#include "app/bridge/handlers.h"
#include "app/log.h"
#include "cloud/account/account_status.h"
#include "cloud/account/email_sign_in.h"
#include "cloud/account/google_sign_in.h"
#include "cloud/account/profile.h"
#include "cloud/kelvo_server/engine_requests.h"
#include "cloud/kelvo_server/feedback.h"
#include "cloud/kelvo_server/legal_page.h"
#include "cloud/kelvo_server/readiness.h"
#include "cloud/kelvo_server/result.h"
#include "cloud/kelvo_server/sync_exchanges.h"

namespace kelvo {
namespace {

using bridge::CallContext;
using bridge::RunMode;
using nlohmann::json;

bridge::Answer answer(const cloud::Result& result) {
    return result.ok() ? bridge::ok(result.value) : bridge::fail(result.error);
}

// The cloud code keeps records in order (nlohmann::ordered_json); values from the
// page are forwarded to the service in the member order the bridge hands over.
nlohmann::ordered_json ordered(const json& value) { return nlohmann::ordered_json(value); }

// Every body here waits on the network or the keyring: it runs on a worker.
void add(std::string_view name, std::function<bridge::Answer(const json& args)> body) {
    bridge::register_handler(name, RunMode::blocking,
                             [body = std::move(body)](const CallContext&, const json& args) { return body(args); });
}

// A required string argument (the bridge has checked its type).
std::string text(const json& args, const char* key) { return args.at(key).get<std::string>(); }

// Optional string arguments may be absent or null alike.
std::optional<std::string> optional_string(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void feature_probe(std::string_view name, const char* feature, const char* tag) {
    add(name, [feature, tag](const json&) {
        const bool has = cloud::service_has(feature);
        log::line(std::string(tag) + " server has it: " + (has ? "true" : "false"));
        return bridge::ok(has);
    });
}

}  // namespace

void install_cloud_commands() {
    add("kelvo_status", [](const json&) { return bridge::ok(cloud::service_reachable()); });
    add("kelvo_prewarm", [](const json&) {
        cloud::prewarm_service();
        return bridge::ok();
    });
    feature_probe("kelvo_sync_ready", "sync", "[sync]");
    feature_probe("kelvo_folder_ai_ready", "folder_ai", "[folder ai]");

    add("kelvo_polish", [](const json& args) { return answer(cloud::polish(ordered(args))); });
    add("kelvo_organise", [](const json& args) { return answer(cloud::organise(ordered(args))); });
    add("kelvo_folder_ai", [](const json& args) {
        return answer(cloud::folder_ai(args.at("task").get<std::string>(), ordered(args.at("request"))));
    });

    add("kelvo_sync_push", [](const json& args) { return answer(cloud::sync_push(ordered(args.at("changes")))); });
    add("kelvo_sync_changes", [](const json& args) { return answer(cloud::sync_changes(optional_string(args, "since"))); });
    add("kelvo_sync_erase", [](const json&) { return answer(cloud::sync_erase()); });

    add("feedback_mac_details", [](const json&) { return bridge::ok(cloud::feedback_details()); });
    add("kelvo_feedback", [](const json& args) { return answer(cloud::send_feedback(ordered(args))); });
    add("legal_page", [](const json& args) { return answer(cloud::legal_page(args.at("page").get<std::string>())); });

    add("account_send_code", [](const json& args) { return answer(account::send_code(text(args, "email"))); });
    add("account_verify_code", [](const json& args) {
        return answer(account::verify_code(text(args, "email"), text(args, "code")));
    });
    add("account_google_sign_in", [](const json&) { return answer(account::google_sign_in()); });
    bridge::register_handler("account_google_cancel", RunMode::at_once, [](const CallContext&, const json&) {
        account::cancel_google_sign_in();
        return bridge::ok();
    });
    // The first access may read the keyring, which waits on the session bus.
    add("account_status", [](const json&) { return bridge::ok(account::account_status()); });
    add("account_sign_out", [](const json&) { return answer(account::sign_out()); });
    add("account_me", [](const json&) { return answer(account::profile()); });
    add("account_set_name", [](const json& args) {
        return answer(account::set_name(text(args, "firstName"), text(args, "lastName")));
    });
    add("account_email_preferences", [](const json& args) {
        return answer(account::set_email_tips(args.at("tips").get<bool>()));
    });
    add("account_delete", [](const json&) { return answer(account::delete_account()); });
}

}  // namespace kelvo
