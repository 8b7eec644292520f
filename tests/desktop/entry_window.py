# Small GTK windows with focused text fields, for the desktop insertion test.
# Usage: python3 entry_window.py DIR [other|dictation]
# Writes each field's text to DIR/NAME.txt whenever it changes (and once at start).
#   default: one application with four windows, opened in this order:
#     "Kelvo desktop first"     entry "hello world"           (first.txt)
#     "Kelvo desktop second"    entry "second"                (second.txt)
#     "Kelvo desktop password"  password entry "hunter2"      (password.txt)
#     "Kelvo desktop document"  a text view of about 1 MB, caret at its end (document.txt)
#   other: another application with one window, "Kelvo desktop other" (other.txt)
#   dictation: one window with an empty entry, "Kelvo desktop dictation" (dictation.txt)
import os
import sys

import gi

from gi.repository import GLib  # noqa: E402

out_dir = sys.argv[1]
mode = sys.argv[2] if len(sys.argv) > 2 else ""
other = mode == "other"
# The program name becomes the windows' class, which tells the two applications apart: it
# must be set before GTK starts.
GLib.set_prgname("kelvo-other-app" if other else "kelvo-dictation-app" if mode == "dictation" else "kelvo-test-app")
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def save(name, text):
    path = os.path.join(out_dir, name + ".txt")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def entry_window(name, text, visible=True):
    window = Gtk.Window(title="Kelvo desktop " + name)
    window.set_default_size(400, 80)
    entry = Gtk.Entry()
    entry.set_visibility(visible)
    entry.set_text(text)
    entry.connect("changed", lambda e: save(name, e.get_text()))
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    entry.grab_focus()
    entry.set_position(-1)
    save(name, text)
    return window


def document_window():
    # About a megabyte of lines, ending in characters outside the BMP (two UTF-16 code units each).
    lines = ["line %06d of a long document, written to be read around the caret only" % i for i in range(14000)]
    text = "\n".join(lines) + "\nthe end \U0001F44B\U0001F30D done"
    window = Gtk.Window(title="Kelvo desktop document")
    window.set_default_size(500, 300)
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.set_text(text)
    buffer.place_cursor(buffer.get_end_iter())
    scrolled = Gtk.ScrolledWindow()
    scrolled.add(view)
    window.add(scrolled)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    view.grab_focus()
    save("document", text)
    return window


if other:
    windows = [entry_window("other", "other")]
elif mode == "dictation":
    windows = [entry_window("dictation", "")]
else:
    windows = [
        entry_window("first", "hello world"),
        entry_window("second", "second"),
        entry_window("password", "hunter2", visible=False),
        document_window(),
    ]
windows[0].present()
Gtk.main()
