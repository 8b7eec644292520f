#pragma once
// The dictation commands' bodies.
namespace kelvo {
void install_dictation_commands();
}
