#include "platform/linux/x11_key_classes.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace kelvo::platform {

std::optional<KeyInput> classify_keysym(KeySym keysym, KeySym dictation_keysym) {
    if (keysym == NoSymbol) return std::nullopt;
    if (keysym == dictation_keysym) return KeyInput::dictation_key;
    if (keysym == XK_Control_L || keysym == XK_Control_R) return KeyInput::control;
    // Shift, Alt, Super, AltGr, Num Lock and the like are held together with keys: not "another key".
    if (IsModifierKey(keysym) || keysym == XK_Num_Lock || keysym == XK_Caps_Lock || keysym == XK_Shift_Lock)
        return std::nullopt;
    return KeyInput::other_key;
}

}  // namespace kelvo::platform
