#pragma once

namespace kelvo::dictation {

// Registers the bodies of the dictation commands: recording, transcription, live
// partials, speech hints and the main window's level meter.
void install_commands();

}  // namespace kelvo::dictation
