#include "app/commands.h"

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "app/log.h"
#include "platform/text/log_text.h"

namespace kelvo::app {

void install_commands() {
    using namespace bridge;
    register_handler("debug_log", RunMode::at_once, [](const CallContext&, const nlohmann::ordered_json& args) {
        auto message = required_string(args, "message");
        if (!message.ok()) return fail(message.error);
        // One call, one line: nothing in the message may forge further log lines.
        log::line("[ui] " + text::for_log(message.value, log::limits().page_message_bytes));
        return ok();
    });
}

}  // namespace kelvo::app
