#pragma once
namespace kelvo::rescue {
// Registers `voice_state`, `stop_listening_now` and `system_watch`.
void install_commands();
}  // namespace kelvo::rescue
