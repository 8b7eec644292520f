#!/usr/bin/env python3
"""Presses and releases keys on $DISPLAY through XTest, exactly the keys named and nothing else
(xdotool also presses a Control key of its own for a Control keysym).
    python3 xtest_keys.py [--pace-ms N] Control_R:down Control_R:up Left:down Left:up
--pace-ms: each key state lasts N ms, as a person's would (a reader that samples the keys
every few ms sees nothing of a press shorter than its period).
"""
import ctypes
import sys
import time


class XTestKeys:
    """One X connection that presses and releases keys by keysym name."""

    def __init__(self):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("no display")

    def code(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if not code:
            sys.exit(f"no key code for {name}")
        return code

    def press(self, code, down):
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def main():
    keys = XTestKeys()
    steps = sys.argv[1:]
    pace = 0.0
    if steps[:1] == ["--pace-ms"]:
        pace = float(steps[1]) / 1000
        steps = steps[2:]
    for step in steps:
        name, _, direction = step.partition(":")
        keys.press(keys.code(name), direction == "down")
        time.sleep(pace)
    keys.close()


if __name__ == "__main__":
    main()
