#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A client of the accessibility bus, as a screen reader is one. Only the editor's text area
# (the multi-line text) counts; the file dialog's line edit is left out.
#
#   atspi_client.py listen FOLDER
#       Keeps FOLDER/copy, the text as the changes it hears tell it (the text area starts
#       empty), FOLDER/events, a line for each change, and FOLDER/mismatch when a removal
#       does not match the copy. Creates FOLDER/listening once it listens.
#   atspi_client.py ask
#       Prints what the text area answers about the end of its text, and whether each
#       character of its first two lines is the one found at points across its box.
import os
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The text queries Qt 6.4 serves are the ones AT-SPI has since deprecated.
warnings.simplefilter("ignore", DeprecationWarning)
# Calls wait long enough for an editor on a loaded machine.
Atspi.set_timeout(10000, 30000)


def write_file(path, text):
    with open(path + ".new", "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(path + ".new", path)


def is_text_area(accessible):
    return (accessible.get_role() == Atspi.Role.TEXT and
            accessible.get_state_set().contains(Atspi.StateType.MULTI_LINE))


def listen(folder):
    copy = ""
    kinds = {}  # object path: whether it is the text area

    def on_event(event):
        nonlocal copy
        try:
            path = event.source.path
            if path not in kinds:
                kinds[path] = is_text_area(event.source)
            if not kinds[path]:
                return
        except GLib.Error:
            return
        start, length, text = event.detail1, event.detail2, event.any_data
        with open(os.path.join(folder, "events"), "a", encoding="utf-8") as log:
            log.write("%s %d %d %r\n" % (event.type, start, length, text))
        if event.type.endswith(":insert"):
            copy = copy[:start] + text + copy[start:]
        else:
            if copy[start:start + length] != text:
                write_file(os.path.join(folder, "mismatch"),
                           "removed %r at %d, the copy holds %r\n" % (text, start, copy))
            copy = copy[:start] + copy[start + length:]
        write_file(os.path.join(folder, "copy"), copy)

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:text-changed:insert")
    listener.register("object:text-changed:delete")
    write_file(os.path.join(folder, "copy"), copy)
    write_file(os.path.join(folder, "listening"), "")
    Atspi.event_main()


def find_text_area(accessible):
    if is_text_area(accessible):
        return accessible
    for i in range(accessible.get_child_count()):
        found = find_text_area(accessible.get_child_at_index(i))
        if found:
            return found
    return None


def ask():
    desktop = Atspi.get_desktop(0)
    area = None
    for i in range(desktop.get_child_count()):
        area = find_text_area(desktop.get_child_at_index(i))
        if area:
            break
    if area is None:
        print("no text area")
        return 1
    count = Atspi.Text.get_character_count(area)
    print("count %d" % count)
    for side, ask_text in (("at", Atspi.Text.get_text_at_offset),
                           ("before", Atspi.Text.get_text_before_offset)):
        for name, kind in (("char", Atspi.TextBoundaryType.CHAR),
                           ("line", Atspi.TextBoundaryType.LINE_START)):
            piece = ask_text(area, count, kind)
            print("%s end, %s: %d %d %r" % (side, name, piece.start_offset, piece.end_offset,
                                           piece.content))
    # One pixel inside the left edge (the edge is the glyph's start rounded down), the middle,
    # and the last column of each character's box.
    first_lines = Atspi.Text.get_text(area, 0, count).split("\n")[:2]
    offset = 0
    for line in first_lines:
        for _ in line:
            box = Atspi.Text.get_character_extents(area, offset, Atspi.CoordType.SCREEN)
            y = box.y + box.height // 2
            for x in (box.x + 1, box.x + box.width // 2, box.x + box.width - 1):
                found = Atspi.Text.get_offset_at_point(area, x, y, Atspi.CoordType.SCREEN)
                if found != offset:
                    print("at x %d of the box of %d (%d wide): %d" %
                          (x - box.x, offset, box.width, found))
            offset += 1
        offset += 1
    print("points checked")
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "listen":
        listen(sys.argv[2])
    else:
        sys.exit(ask())
