#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Listens on the accessibility bus for the events a screen reader follows,
so that programs send them. Prints "listening" once registered; runs until
killed."""
import sys

import pyatspi


def ignore(_event):
    pass


pyatspi.Registry.registerEventListener(
    ignore, "object:children-changed", "object:state-changed", "object:selection-changed",
    "object:property-change", "object:active-descendant-changed", "object:text-changed",
    "focus:")
print("listening", flush=True)
pyatspi.Registry.start()
sys.exit(0)
