#pragma once
// The notes module's commands: smart-folder documents and reminders.
namespace kelvo::notes {

void install_commands();

}  // namespace kelvo::notes
