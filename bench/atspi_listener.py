#!/usr/bin/env python3
"""An assistive client for the conversion benchmark, as a screen reader listens.

On the session bus it is given (the benchmark's private one), it says that a screen reader runs
(org.a11y.Status ScreenReaderEnabled, which toolkits read as they start), registers with the
accessibility registry for the events a screen reader follows (object:property-change,
object:text-changed, object:state-changed), prints "ready" and then counts every event it receives.
SIGUSR1 prints the count so far on its own line; SIGTERM ends it.

Needs python3-gi and gir1.2-atspi-2.0, and at-spi2-core's bus launcher and registry.
"""
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

EVENTS = ("object:property-change", "object:text-changed", "object:state-changed")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)
    if Atspi.init() not in (0, 1):
        print("the accessibility bus could not be reached", file=sys.stderr)
        return 1
    received = [0]

    def on_event(_event):
        received[0] += 1

    listener = Atspi.EventListener.new(on_event)
    for event in EVENTS:
        if not listener.register(event):
            print("could not register for " + event, file=sys.stderr)
            return 1

    loop = GLib.MainLoop()

    def report():
        print(received[0], flush=True)
        return GLib.SOURCE_CONTINUE

    def end():
        loop.quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, report)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, end)
    print("ready", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
