#include "app/commands.h"

#include "app/bridge/handlers.h"
#include "app/log.h"
#include "dictation/commands.h"
#include "cloud/commands.h"
#include "insertion/commands.h"

namespace kelvo::commands {

void install() {
    using namespace bridge;
    register_handler("debug_log", RunMode::at_once, [](const CallContext&, const nlohmann::json& args) {
        // One call, one line: a line break in the message must not forge further log lines.
        std::string message = args["message"].get<std::string>();
        for (char& c : message)
            if (c == '\n' || c == '\r') c = ' ';
        log::line("[ui] " + message);
        return ok();
    });
    install_dictation_commands();
    insertion::install_desktop_commands();
    install_cloud_commands();
}

}  // namespace kelvo::commands
