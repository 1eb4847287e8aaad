#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the windows of a running program through the accessibility bus.

Run it on the same session bus as the program (the program started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and without AT_SPI_BUS_ADDRESS):

  atspi_dump.py dump  --app NAME [--timeout S]
      prints the accessible tree of application NAME as JSON: every node
      has role, name, id (accessible id, may be ""), text (for text
      objects, else null), states, actions and children.
  atspi_dump.py press --app NAME --name TEXT [--role ROLE] [--id ID] [--timeout S]
      presses (first action) the first node that matches, searching the
      tree top-down. A press whose handler opens a modal dialog gets no
      reply until the dialog closes, so it does not wait for one: it prints
      {"pressed": ..., "replied": true|false} and ends.
  atspi_dump.py apps
      prints the names of the applications on the bus as JSON.
  atspi_dump.py watch --event TYPE [--event TYPE ...]
      listens for events of these types ("object:state-changed",
      "object:selection-changed", "focus:" ...) as a screen reader does,
      prints "listening" once registered, then one JSON line an event, in
      the order they arrive: type, detail1, and the role and name of its
      source; runs until killed.

Exit status: 0 done, 2 application (or node) not found in time, 1 other errors.
"""
import argparse
import json
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib  # noqa: E402  (pyatspi has required the versions)


def state_names(acc):
    try:
        return sorted(pyatspi.stateToString(s).replace(" ", "-")
                      for s in acc.getState().getStates())
    except Exception:  # noqa: BLE001 - a node may vanish while we read it
        return []


def text_of(acc):
    try:
        t = acc.queryText()
    except NotImplementedError:
        return None
    except Exception:  # noqa: BLE001
        return None
    try:
        return t.getText(0, -1)
    except Exception:  # noqa: BLE001
        return None


def actions_of(acc):
    try:
        a = acc.queryAction()
    except Exception:  # noqa: BLE001
        return []
    return [a.getName(i) for i in range(a.nActions)]


def accessible_id(acc):
    try:
        return acc.accessibleId or ""
    except Exception:  # noqa: BLE001
        return ""


def node(acc, depth=0):
    out = {
        "role": acc.getRoleName(),
        "name": acc.name or "",
        "id": accessible_id(acc),
        "text": text_of(acc),
        "states": state_names(acc),
        "actions": actions_of(acc),
        "children": [],
    }
    if depth < 40:
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                out["children"].append(node(child, depth + 1))
    return out


def find_app(name, timeout):
    """The application named NAME once it shows at least one window."""
    deadline = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def find_node(acc, match):
    if match(acc):
        return acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            hit = find_node(child, match)
            if hit is not None:
                return hit
    return None


def press(acc):
    """Runs the first action; returns whether the reply came within 1.5 s.

    The call blocks with the interpreter lock held, so a thread cannot cut
    it short: libatspi's own method timeout does (its start-up grace set to
    0, else a young application gets 15 s).
    """
    action = acc.queryAction()
    Atspi.set_timeout(1500, 0)
    try:
        action.doAction(0)
        return True
    except GLib.Error:
        return False


def watch(types):
    def on_event(event):
        try:
            role, name = event.source.getRoleName(), event.source.name or ""
        except Exception:  # noqa: BLE001 - the source may be gone by now
            role, name = "", ""
        print(json.dumps({"type": str(event.type), "detail1": event.detail1, "role": role,
                          "name": name}, ensure_ascii=False), flush=True)

    pyatspi.Registry.registerEventListener(on_event, *types)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["dump", "press", "apps", "watch"])
    parser.add_argument("--event", action="append", default=[])
    parser.add_argument("--app", default="")
    parser.add_argument("--name")
    parser.add_argument("--role")
    parser.add_argument("--id")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()

    if args.command == "watch":
        return watch(args.event)

    if args.command == "apps":
        desktop = pyatspi.Registry.getDesktop(0)
        names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        print(json.dumps(names, ensure_ascii=False))
        return 0

    app = find_app(args.app, args.timeout)
    if app is None:
        print(f"atspi_dump: no application named {args.app!r} within {args.timeout} s",
              file=sys.stderr)
        return 2

    if args.command == "dump":
        print(json.dumps(node(app), ensure_ascii=False, indent=1))
        return 0

    def match(acc):
        if args.name is not None and (acc.name or "") != args.name:
            return False
        if args.role is not None and acc.getRoleName() != args.role:
            return False
        if args.id is not None and accessible_id(acc) != args.id:
            return False
        return bool(actions_of(acc))

    deadline = time.monotonic() + args.timeout
    target = find_node(app, match)
    while target is None and time.monotonic() < deadline:
        time.sleep(0.05)
        target = find_node(app, match)
    if target is None:
        print("atspi_dump: nothing to press matches", file=sys.stderr)
        return 2
    replied = press(target)
    print(json.dumps({"pressed": target.name or "", "role": target.getRoleName(),
                      "replied": replied}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
