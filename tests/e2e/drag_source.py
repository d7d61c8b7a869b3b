#!/usr/bin/python3
# A drag source for the end-to-end tests: a small GTK window with one button
# that, dragged, offers the files named on the command line as URIs, the way
# a file manager does. The window is placed at X,Y (the first two arguments)
# so that the test knows where to press.
import os
import sys
import urllib.parse
from pathlib import Path

# The names by their bytes, whatever their encoding; GTK reads the rest of
# the command line as UTF-8 when it starts.
NAMES = [os.fsencode(Path(name).resolve()) for name in sys.argv[3:]]
del sys.argv[3:]

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    # Escaped byte by byte, as a file manager gives them.
    uris = ["file://" + urllib.parse.quote(name) for name in NAMES]
    window = Gtk.Window(title="drag source")
    window.set_decorated(False)
    window.move(x, y)
    button = Gtk.Button(label="drag me")
    button.set_size_request(120, 60)
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_add_uri_targets()

    def give(widget, context, data, info, time):
        data.set_uris(uris)

    def finished(widget, context):
        print("drag finished", flush=True)

    button.connect("drag-data-get", give)
    button.connect("drag-end", finished)
    window.add(button)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    print("drag source ready", flush=True)
    Gtk.main()


if __name__ == "__main__":
    main()
