#!/usr/bin/python3
"""A notification area for the tray-icon tests, on the bus that
DBUS_SESSION_BUS_ADDRESS names.

It owns org.kde.StatusNotifierWatcher (when started with --own; with --hang
it never answers registrations, as a panel that stopped), records the
items that register and the signals they send, and reads items or calls their
methods on command. Commands arrive one per line on stdin; every answer and
every event is one line on stdout:

  props <bus name>                  -> "props <json>" | "error <d-bus error>"
  call <bus name> <method> <args>   -> "called <method>" | "error <d-bus error>"
                                       (numbers go as int32, other words as text)
  hasowner <name>                   -> "hasowner <name> 0|1"
  quit                              -> releases the watcher's name, "bye", exit

  events: "ready", "registered <service> <sender>", "signal <member> <sender>"
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"


def say(*words):
    sys.stdout.write(" ".join(str(w) for w in words) + "\n")
    sys.stdout.flush()


class Watcher(dbus.service.Object):
    def __init__(self, bus, hang):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.hang = hang
        self.unanswered = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender",
                         async_callbacks=("answer", "fail"))
    def RegisterStatusNotifierItem(self, service, sender=None, answer=None, fail=None):
        say("registered", service, sender)
        if self.hang:  # a panel that has stopped answering
            self.unanswered.append(answer)
            return
        answer()
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass


def plain(value):
    """D-Bus values as JSON: byte arrays become hexadecimal text."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(int(b) for b in value).hex()
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.Byte)):
        return int(value)
    return str(value)


def arg(word):
    """Whole numbers go as 32-bit integers, anything else as text."""
    try:
        return dbus.Int32(int(word))
    except ValueError:
        return dbus.String(word)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    name = None
    if "--own" in sys.argv:
        Watcher(bus, "--hang" in sys.argv)
        name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    bus.add_signal_receiver(lambda *a, **k: say("signal", k["member"], k["sender"]),
                            dbus_interface=ITEM, member_keyword="member", sender_keyword="sender")

    def command(line):
        words = line.split()
        if not words:
            return True
        try:
            if words[0] == "props":
                item = bus.get_object(words[1], "/StatusNotifierItem", introspect=False)
                props = item.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE, timeout=10)
                say("props", json.dumps(plain(props)))
            elif words[0] == "call":
                item = bus.get_object(words[1], "/StatusNotifierItem", introspect=False)
                method = item.get_dbus_method(words[2], ITEM)
                method(*[arg(w) for w in words[3:]], timeout=10)
                say("called", words[2])
            elif words[0] == "hasowner":
                owned = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").NameHasOwner(
                    words[1], dbus_interface="org.freedesktop.DBus")
                say("hasowner", words[1], 1 if owned else 0)
            elif words[0] == "quit":
                if name is not None:
                    bus.release_name(WATCHER)
                say("bye")
                loop.quit()
                return False
        except dbus.DBusException as e:
            say("error", e.get_dbus_name())
        return True

    pending = b""

    def readable(fd, condition):
        nonlocal pending
        data = os.read(fd, 4096)
        if not data:
            loop.quit()
            return False
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if not command(line.decode()):
                return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, readable)
    say("ready")
    loop.run()


if __name__ == "__main__":
    main()
