/*
 * Calls each module's install_commands in turn to fill the dispatcher's registry; a later
 * registration of a name replaces an earlier one, so this order decides which body wins if two
 * modules register the same command.
 */
#include "app/command_modules.h"

#include "app/commands.h"
#include "cloud/commands.h"
#include "dictation/commands.h"
#include "insertion/commands.h"
#include "notes/commands.h"
#include "rescue/commands.h"
#include "system/commands.h"
#include "updater/commands.h"
#include "voice_bar/commands.h"

namespace kelvo::app {

void install_all_commands() {
    app::install_commands();
    dictation::install_commands();
    insertion::install_commands();
    system::install_commands();
    cloud::install_commands();
    updater::install_commands();
    notes::install_commands();
    rescue::install_commands();
    voice_bar::install_commands();
}

}  // namespace kelvo::app
