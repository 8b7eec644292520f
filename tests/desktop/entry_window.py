# A small GTK window with one focused text entry, for the desktop insertion test.
# Usage: python3 entry_window.py TEXT_FILE
# Writes the entry's text to TEXT_FILE whenever it changes.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

out_path = sys.argv[1]


def save(entry):
    with open(out_path + ".tmp", "w", encoding="utf-8") as f:
        f.write(entry.get_text())
    import os

    os.replace(out_path + ".tmp", out_path)


window = Gtk.Window(title="Kelvo desktop test")
window.set_default_size(400, 80)
entry = Gtk.Entry()
entry.set_text("hello world")
entry.connect("changed", save)
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()
entry.set_position(-1)
save(entry)
window.present()
Gtk.main()
