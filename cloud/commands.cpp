/*
 * Registers the page's cloud and account commands with the bridge. Nearly every command goes
 * through add as a blocking handler whose body checks its arguments with the bridge helpers, calls
 * one cloud or account function and turns its Result into an answer; account_google_cancel is the
 * one registered to run at once. The page can call these names only after install_commands has
 * run.
 */
#include "cloud/commands.h"

#include "app/bridge/args.h"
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

namespace kelvo::cloud {
namespace {

using bridge::CallContext;
using bridge::RunMode;
using nlohmann::ordered_json;

bridge::Answer answer(const Result& result) {
    // A failed Result becomes a failure carrying only its error text; a successful one passes its
    // value through.
    return result.ok() ? bridge::ok(result.value) : bridge::fail(result.error);
}

// Every body here waits on the network or the keyring: it runs on a worker. The
// arguments keep the page's member order, so records are forwarded as the page wrote them.
void add(std::string_view name, std::function<bridge::Answer(const ordered_json& args)> body) {
    // The call context is dropped, so bodies see only the arguments.
    bridge::register_handler(name, RunMode::blocking,
                             [body = std::move(body)](const CallContext&, const ordered_json& args) { return body(args); });
}

void feature_probe(std::string_view name, const char* feature, const char* tag) {
    // feature and tag are captured as raw pointers and kept for the handler's lifetime, so callers
    // pass string literals.
    add(name, [feature, tag](const ordered_json&) {
        const bool has = service_has(feature);
        log::line(std::string(tag) + " server has it: " + (has ? "true" : "false"));
        // The answer is the probe's boolean; the log line is written on every call.
        return bridge::ok(has);
    });
}

}  // namespace

void install_commands() {
    add("kelvo_status", [](const ordered_json&) { return bridge::ok(service_reachable()); });
    add("kelvo_prewarm", [](const ordered_json&) {
        prewarm_service();
        return bridge::ok();
    });
    feature_probe("kelvo_sync_ready", "sync", "[sync]");
    feature_probe("kelvo_folder_ai_ready", "folder_ai", "[folder ai]");

    add("kelvo_polish", [](const ordered_json& args) { return answer(polish(args)); });
    add("kelvo_organise", [](const ordered_json& args) { return answer(organise(args)); });
    add("kelvo_folder_ai", [](const ordered_json& args) {
        auto task = bridge::required_string(args, "task");
        if (!task.ok()) return bridge::fail(task.error);
        // request is optional and forwarded as JSON null when the page leaves it out.
        return answer(folder_ai(task.value, args.value("request", ordered_json())));
    });

    add("kelvo_sync_push", [](const ordered_json& args) {
        // A missing changes member is sent as an empty array.
        return answer(sync_push(args.value("changes", ordered_json::array())));
    });
    add("kelvo_sync_changes", [](const ordered_json& args) {
        auto since = bridge::optional_string(args, "since");
        if (!since.ok()) return bridge::fail(since.error);
        return answer(sync_changes(since.value));
    });
    add("kelvo_sync_erase", [](const ordered_json&) { return answer(sync_erase()); });

    add("feedback_mac_details", [](const ordered_json&) { return bridge::ok(feedback_details()); });
    add("kelvo_feedback", [](const ordered_json& args) { return answer(send_feedback(args)); });
    add("legal_page", [](const ordered_json& args) {
        auto page = bridge::required_string(args, "page");
        if (!page.ok()) return bridge::fail(page.error);
        return answer(cloud::legal_page(page.value));
    });

    add("account_send_code", [](const ordered_json& args) {
        auto email = bridge::required_string(args, "email");
        if (!email.ok()) return bridge::fail(email.error);
        return answer(account::send_code(email.value));
    });
    add("account_verify_code", [](const ordered_json& args) {
        auto email = bridge::required_string(args, "email");
        auto code = bridge::required_string(args, "code");
        // Both arguments are checked before the call, and one failure answer covers the pair.
        if (auto error = bridge::first_error(email, code)) return bridge::fail(*error);
        return answer(account::verify_code(email.value, code.value));
    });
    add("account_google_sign_in", [](const ordered_json&) { return answer(account::google_sign_in()); });
    // Registered directly with RunMode::at_once instead of through add, so cancelling doesn't run
    // as a blocking body the way account_google_sign_in does.
    bridge::register_handler("account_google_cancel", RunMode::at_once, [](const CallContext&, const ordered_json&) {
        account::cancel_google_sign_in();
        return bridge::ok();
    });
    // The first access may read the keyring, which waits on the session bus.
    add("account_status", [](const ordered_json&) { return bridge::ok(account::account_status()); });
    add("account_sign_out", [](const ordered_json&) { return answer(account::sign_out()); });
    add("account_me", [](const ordered_json&) { return answer(account::profile()); });
    add("account_set_name", [](const ordered_json& args) {
        // The page's camelCase member names map onto set_name's two parameters.
        auto first = bridge::required_string(args, "firstName");
        auto last = bridge::required_string(args, "lastName");
        if (auto error = bridge::first_error(first, last)) return bridge::fail(*error);
        return answer(account::set_name(first.value, last.value));
    });
    add("account_email_preferences", [](const ordered_json& args) {
        // tips must be a boolean; the answer is the value the service then holds.
        auto tips = bridge::required_bool(args, "tips");
        if (!tips.ok()) return bridge::fail(tips.error);
        return answer(account::set_email_tips(tips.value));
    });
    // The answer can be a failure even after the account was deleted and the session cleared, when
    // the keyring kept the item.
    add("account_delete", [](const ordered_json&) { return answer(account::delete_account()); });
}

}  // namespace kelvo::cloud
