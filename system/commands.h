#pragma once

namespace kelvo::system {

// Registers the bodies of the system integration commands: permissions, settings pages,
// the fn-key fix, launch at login and the dictation sounds.
void install_commands();

// Setup steps: the fn-key fix, and the permission report line in the log.
void free_fn_key_for_dictation();
void write_permission_report();

}  // namespace kelvo::system
