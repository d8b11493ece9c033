#!/usr/bin/python3
# Prints what a screen reader can read of one running program through AT-SPI: every object of
# its tree, one a line, as "role|name|description|text|states", the text being the object's
# whole text where it has one, the states those of showing, visible and selected it has. Used by
# the end-to-end scripts: atspi_dump.py PID
import sys

import pyatspi


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, text.characterCount)


def walk(node, depth, out):
    if node is None or depth > 40:
        return
    states = node.getState()
    shown = [name for name, state in (("showing", pyatspi.STATE_SHOWING),
                                      ("visible", pyatspi.STATE_VISIBLE),
                                      ("selected", pyatspi.STATE_SELECTED))
             if states.contains(state)]
    out.append("|".join([node.getRoleName(), node.name or "", node.description or "",
                         text_of(node), ",".join(shown)]))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            out = []
            walk(app, 0, out)
            print("\n".join(out))
            return 0
    print("no application of pid %d on the accessibility bus" % pid, file=sys.stderr)
    return 1


sys.exit(main())
