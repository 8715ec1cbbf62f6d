#!/usr/bin/python3
"""Watches one part of a program's window as a screen reader reads it, as
often as it can: the object `levels` above the first shown object whose name
starts with ANCHOR, and every label below it. Prints each new set of label
texts as one JSON list a line, until it is stopped; reads over the
accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS.

    atspi_watch.py PID ANCHOR LEVELS [PREFIX PICTURE]

With PREFIX and PICTURE, the first time a label's text starts with PREFIX a
picture of the whole screen (DISPLAY) is saved to PICTURE at once, with
ImageMagick's import. Prints "ready" once it watches. Exits 2 when the
accessibility bus cannot be reached, 3 when the anchor is not found in 20 s.
"""
import json
import subprocess
import sys
import time

from gi.repository import Gio, GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
TIMEOUT_MS = 5000


def call(bus, name, path, iface, method, args=None, reply=None):
    return bus.call_sync(name, path, iface, method, args, GLib.VariantType.new(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, TIMEOUT_MS, None).unpack()


def prop(bus, name, path, what):
    return call(bus, name, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (ACCESSIBLE, what)),
                "(v)")[0]


def children(bus, name, path):
    return call(bus, name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]


def find(bus, name, path, anchor):
    try:
        if prop(bus, name, path, "Name").startswith(anchor):
            return path
        for child_name, child_path in children(bus, name, path):
            found = find(bus, child_name or name, child_path, anchor)
            if found:
                return found
    except GLib.Error:
        pass
    return None


def labels(bus, name, path, out):
    try:
        if call(bus, name, path, ACCESSIBLE, "GetRoleName", None, "(s)")[0] == "label":
            out.append(prop(bus, name, path, "Name"))
        for child_name, child_path in children(bus, name, path):
            labels(bus, child_name or name, child_path, out)
    except GLib.Error:
        pass


def program_on(bus, pid):
    apps = call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", ACCESSIBLE, "GetChildren", None,
                "(a(so))")[0]
    for name, path in apps:
        try:
            owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
        except GLib.Error:
            continue
        if owner == pid:
            return name, path
    return None


def main():
    pid, anchor, levels = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    prefix, picture = (sys.argv[4], sys.argv[5]) if len(sys.argv) > 5 else (None, None)
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, "(s)")[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None,
            None)
    except GLib.Error as e:
        print(e.message, file=sys.stderr)
        return 2
    part = None
    deadline = time.monotonic() + 20
    while part is None and time.monotonic() < deadline:
        try:
            program = program_on(bus, pid)
            if program:
                path = find(bus, program[0], program[1], anchor)
                for _ in range(levels if path else 0):
                    path = prop(bus, program[0], path, "Parent")[1]
                if path:
                    part = (program[0], path)
        except GLib.Error:
            pass
        if part is None:
            time.sleep(0.2)
    if part is None:
        return 3
    print("ready", flush=True)
    last = None
    pictured = False
    while True:
        texts = []
        labels(bus, part[0], part[1], texts)
        if texts != last:
            last = texts
            if picture and not pictured and any(t.startswith(prefix) for t in texts):
                subprocess.run(["import", "-window", "root", picture], check=False)
                pictured = True
            print(json.dumps(texts, ensure_ascii=False), flush=True)
        time.sleep(0.005)


if __name__ == "__main__":
    sys.exit(main())
