#pragma once
// Which of the watched inputs an X keysym is, given the dictation key: the dictation key itself,
// Control (the Control key that is not the dictation key), a modifier (not watched) or another key.
#include <X11/X.h>

#include <optional>

#include "platform/key_watch.h"

namespace kelvo::platform {

// Nothing for modifiers and keys without a symbol.
std::optional<KeyInput> classify_keysym(KeySym keysym, KeySym dictation_keysym);

}  // namespace kelvo::platform
