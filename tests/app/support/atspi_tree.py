#!/usr/bin/python3
"""Prints what a screen reader finds in one program's windows: every shown
accessible object with its role, name, description, text and place on the screen, one JSON
object a line, read over the accessibility bus of the session bus in
DBUS_SESSION_BUS_ADDRESS.

    atspi_tree.py PID

Exits 2 when the accessibility bus cannot be reached, 3 when no program with
that process id is registered on it.
"""
import json
import sys

from gi.repository import Gio, GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
STATE_SHOWING = 25
TIMEOUT_MS = 5000


def call(bus, name, path, iface, method, args=None, reply=None):
    return bus.call_sync(name, path, iface, method, args, GLib.VariantType.new(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, TIMEOUT_MS, None).unpack()


def prop(bus, name, path, iface, what):
    return call(bus, name, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (iface, what)),
                "(v)")[0]


def walk(bus, name, path, depth, out, parent_showing=True):
    try:
        state = call(bus, name, path, ACCESSIBLE, "GetState", None, "(au)")[0]
        showing = bool(state and state[0] & (1 << STATE_SHOWING))
        role = call(bus, name, path, ACCESSIBLE, "GetRoleName", None, "(s)")[0]
        label = prop(bus, name, path, ACCESSIBLE, "Name")
        interfaces = call(bus, name, path, ACCESSIBLE, "GetInterfaces", None, "(as)")[0]
    except GLib.Error:
        return
    # Windows report no showing state of their own: their contents do.
    if depth > 0 and not showing:
        return
    item = {"depth": depth, "role": role, "name": label}
    try:
        description = prop(bus, name, path, ACCESSIBLE, "Description")
        if description:
            item["description"] = description
    except GLib.Error:
        pass
    if COMPONENT in interfaces:
        try:
            x, y, w, h = call(bus, name, path, COMPONENT, "GetExtents", GLib.Variant("(u)", (0,)), "((iiii))")[0]
            item.update(x=x, y=y, w=w, h=h)
        except GLib.Error:
            pass
    if TEXT in interfaces:
        try:
            item["text"] = call(bus, name, path, TEXT, "GetText", GLib.Variant("(ii)", (0, -1)), "(s)")[0]
        except GLib.Error:
            pass
    out.append(item)
    try:
        children = call(bus, name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]
    except GLib.Error:
        return
    for child_name, child_path in children:
        walk(bus, child_name or name, child_path, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, "(s)")[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None,
            None)
        apps = call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", ACCESSIBLE, "GetChildren",
                    None, "(a(so))")[0]
    except GLib.Error as e:
        print(e.message, file=sys.stderr)
        return 2
    for name, path in apps:
        try:
            owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
        except GLib.Error:
            continue
        if owner != pid:
            continue
        out = []
        walk(bus, name, path, 0, out)
        for item in out:
            print(json.dumps(item, ensure_ascii=False))
        return 0
    return 3


if __name__ == "__main__":
    sys.exit(main())
