/*
 * Builds and sends user feedback: feedback_body copies the form's fields and, when asked, the
 * host's app label and details line. send_feedback posts it to "/feedback" and reports how the
 * service says it delivered the message.
 */
#include "cloud/kelvo_server/feedback.h"

#include "app/config.h"
#include "cloud/kelvo_server/host_system.h"
#include "cloud/kelvo_server/service.h"
#include "cloud/kelvo_server/service_params.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::cloud {

std::string feedback_details() {
    // The host is queried again on every call; the separator is a middle dot.
    return std::string(config::product_name) + " " + std::string(config::version) + " \u00B7 " + host_details_line();
}

nlohmann::ordered_json feedback_body(const nlohmann::ordered_json& args, const std::string& app, const std::string& device) {
    nlohmann::ordered_json body;
    body["kind"] = args.at("kind");
    body["message"] = args.at("message");
    body["contact"] = args.at("contact");
    body["app"] = app;
    // Always sent as an empty string.
    body["android"] = "";
    body["device"] = device;
    body["locale"] = args.at("locale");
    auto attachment = args.find("attachment");
    // A missing or non-string attachment becomes ""; otherwise it is trimmed and then cut to
    // feedback_attachment_chars characters.
    body["attachment"] = attachment != args.end() && attachment->is_string()
                             ? first_chars(trim(attachment->get<std::string>()), default_service_params().feedback_attachment_chars)
                             : std::string();
    return body;
}

Result send_feedback(const nlohmann::ordered_json& args) {
    std::string app, device;
    // get<bool> throws when macDetails is not a boolean; when it is false, app and device stay
    // empty and are sent as "".
    if (args.at("macDetails").get<bool>()) {
        app = host_app_label();
        device = host_details_line();
    }
    Result reply = service_call({"POST", "/feedback", feedback_body(args, app, device), false, std::nullopt});
    if (!reply.ok()) return reply;
    // "email" is the result unless the reply carries a string "delivered".
    std::string delivered = "email";
    if (reply.value.is_object())
        if (auto it = reply.value.find("delivered"); it != reply.value.end() && it->is_string())
            delivered = it->get<std::string>();
    return Result::success(delivered);
}

}  // namespace kelvo::cloud
