#pragma once
namespace kelvo::voice_bar {
// The Voice Bar's commands: the pointer on the bar, its clickable parts, showing it, its actions.
void install_commands();
}  // namespace kelvo::voice_bar
