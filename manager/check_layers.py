#!/usr/bin/env python3
"""Fails when a source of the client includes a header of a folder above its own.

The client's areas are layered: a file may include headers of its own area
and of the areas below it, never of one above (the application reaches the
pages through the page table, a page reaches the frame through FrameHost).
Tests, fuzz targets and benchmarks drive the built program and are not
checked. A source folder outside every area fails too, so that a new area is
given its place.

Usage: check_layers.py <source root>   (the folder holding manager/)
"""
import os
import re
import sys

# Lowest first: one row an area, and every folder under a row is that area's.
# A source includes headers of its own area and of the areas below it. Keep
# docs/manager.md ("Layers of the client") in step.
LAYERS = [
    "manager/controls",     # controls of their own, no client header
    "manager/shell",        # server proxy, helpers, skin, messages; chrome/, panes/ (pane base, FrameHost, PageTable)
    "manager/devices",      # device objects, liveview/, tree/
    "manager/personnel",    # persons and cards; accounts/, batch/
    "manager/schedules",    # time frames, shifts, holidays, card validity, report schedules
    "manager/deviceadmin",  # config/ (configuration file, property pages), panes/ (device pages)
    "manager/attendance",   # attendance pane, reports, report mail; records/
    "manager/app",          # application, main frame, page table; reboot/ (the restart helper)
]
SKIPPED = {"tests", "fuzz", "bench", "ref"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(folder):
    """The row of a folder (its area's), or None."""
    best = None
    for rank, row in enumerate(LAYERS):
        if folder == row or folder.startswith(row + "/"):
            if best is None or len(row) > len(LAYERS[best]):
                best = rank
    return best


def check(root):
    faults = []
    for folder, subs, names in os.walk(os.path.join(root, "manager")):
        subs[:] = sorted(s for s in subs if s not in SKIPPED)
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        sources = sorted(n for n in names if n.endswith((".h", ".cpp", ".rc")))
        if not sources:
            continue
        own = layer_of(rel)
        if own is None:
            faults.append(f"{rel}: folder has no row in the layer table")
            continue
        for name in sources:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    if not header.startswith("manager/"):
                        local = os.path.normpath(os.path.join(folder, header))
                        if not os.path.exists(local):
                            continue
                        header = os.path.relpath(local, root).replace(os.sep, "/")
                    target = layer_of(os.path.dirname(header))
                    if target is not None and target > own:
                        faults.append(f"{rel}/{name}:{number}: includes {header} "
                                      f"({LAYERS[target]} is above {LAYERS[own]})")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print("includes against the client's layers above: reach the higher folder through "
              "FrameHost or the page table, or move the shared piece down", file=sys.stderr)
        return 1
    print(f"the client's {len(LAYERS)} areas include only downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main())
