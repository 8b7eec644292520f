#include "app/commands.h"

#include "app/bridge/handlers.h"
#include "app/log.h"
#include "dictation/commands.h"
#include "cloud/commands.h"
#include "insertion/commands.h"
#include "platform/text/log_text.h"

namespace kelvo::commands {

void install() {
    using namespace bridge;
    register_handler("debug_log", RunMode::at_once, [](const CallContext&, const nlohmann::json& args) {
        // One call, one line: nothing in the message may forge further log lines.
        log::line("[ui] " + text::for_log(args["message"].get_ref<const std::string&>(), log::limits().page_message_bytes));
        return ok();
    });
    install_dictation_commands();
    insertion::install_desktop_commands();
    install_cloud_commands();
}

}  // namespace kelvo::commands
