#!/usr/bin/env python3
"""Plays the desktop's tray on the session bus: owns org.kde.StatusNotifierWatcher (with a host
registered, or, with --without-host, none) and, when an item registers, reads it as a panel would:
its properties and its menu over com.canonical.dbusmenu. Prints one line per fact:
    ready
    item {"Id": ..., "Title": ..., "IconName": ..., "IconThemePath": ..., "Menu": ..., "Status": ...}
    icon PATH WIDTHxHEIGHT alpha|opaque
    menu ["Speak a note", "-", ...]            (separators as "-", in the menu's order)
    clicked LABEL
    gone                                       (the item's owner left the bus)
Reads commands from the named pipe COMMANDS, one a line: "click LABEL" sends the menu's "clicked"
event.
    python3 tray_host.py COMMANDS [--without-host]
"""
import json
import os
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

with_host = "--without-host" not in sys.argv[2:]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
items = []  # "bus/path" of the registered items
item = {}   # the last item: its bus name, menu path and the menu's ids by label


def say(*words):
    print(*words, flush=True)


def call(name, path, interface, method, args, reply_type):
    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply_type),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def read_item(name, path):
    props = call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                 GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]
    shown = {k: props.get(k) for k in ("Id", "Title", "IconName", "IconThemePath", "Menu", "Status")}
    say("item", json.dumps(shown))
    icon = f"{props.get('IconThemePath', '')}/{props.get('IconName', '')}.png"
    try:
        image = GdkPixbuf.Pixbuf.new_from_file(icon)
        say("icon", icon, f"{image.get_width()}x{image.get_height()}", "alpha" if image.get_has_alpha() else "opaque")
    except GLib.Error as e:
        say("icon", icon, "unreadable:", e.message)
    layout = call(name, props["Menu"], "com.canonical.dbusmenu", "GetLayout",
                  GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
    labels, ids = [], {}
    for child in layout[2]:
        child_id, child_props, _ = child
        if not child_props.get("visible", True):
            continue
        if child_props.get("type") == "separator":
            labels.append("-")
        else:
            labels.append(child_props.get("label", ""))
            ids[child_props.get("label", "")] = child_id
    item.update(name=name, menu=props["Menu"], ids=ids)
    say("menu", json.dumps(labels))
    return False


def on_watcher_call(connection, sender, path, interface, method, args, invocation):
    if method == "RegisterStatusNotifierItem":
        service = args.unpack()[0]
        name, item_path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append(name + item_path)
        invocation.return_value(None)
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (name + item_path,)))
        GLib.idle_add(read_item, name, item_path)
    else:
        invocation.return_value(None)


def on_watcher_property(connection, sender, path, interface, prop):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", with_host),
            "ProtocolVersion": GLib.Variant("i", 0)}[prop]


def on_owner_changed(connection, sender, path, interface, signal, args):
    name, _, new_owner = args.unpack()
    if item and name == item["name"] and not new_owner:
        say("gone")


def on_clicked(connection, result, label):
    try:
        connection.call_finish(result)
    except GLib.Error as e:
        # "Quit" may end the item's program before it answers: the click was taken all the same.
        if not Gio.DBusError.get_remote_error(e) == "org.freedesktop.DBus.Error.NoReply":
            say("cannot click", label, e.message)
            return
    say("clicked", label)


def on_command(channel, condition):
    pending["text"] += os.read(commands, 4096).decode()
    *lines, pending["text"] = pending["text"].split("\n")
    for line in lines:
        command, _, label = line.strip().partition(" ")
        if command == "click" and item and label in item["ids"]:
            bus.call(item["name"], item["menu"], "com.canonical.dbusmenu", "Event",
                     GLib.Variant("(isvu)", (item["ids"][label], "clicked", GLib.Variant("i", 0), 0)), None,
                     Gio.DBusCallFlags.NONE, 5000, None, on_clicked, label)
        else:
            say("cannot", line.strip())
    return True


node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_watcher_call, on_watcher_property, None)
bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                     None, Gio.DBusSignalFlags.NONE, on_owner_changed)


def on_name(connection, name):
    say("ready")


Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, on_name, None)
# Read and write: the pipe stays open between writers, so their lines never end the reading.
commands = os.open(sys.argv[1], os.O_RDWR)
pending = {"text": ""}
GLib.io_add_watch(GLib.IOChannel.unix_new(commands), GLib.IO_IN, on_command)
loop.run()
