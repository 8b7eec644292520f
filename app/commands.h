#pragma once

namespace kelvo::commands {

// Registers the body of every command that is built into this program.
void install();

}  // namespace kelvo::commands
