/*
 * Installs the notes module's commands: folder documents first, then reminders.
 */
#include "notes/commands.h"

#include "notes/folder_commands.h"
#include "notes/reminders.h"

namespace kelvo::notes {

void install_commands() {
    install_folder_commands();
    install_reminder_commands();
}

}  // namespace kelvo::notes
