#!/usr/bin/env python3
"""The layer table of the README, enforced: every `#include "folder/..."` in
the source folders must name a folder of the includer's own layer or of a
layer below it. Prints each include that goes up, and exits 1 if there is one.
Usage: layers.py SOURCE_DIR"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".hpp", ".cpp", ".h", ".cc", ".inl")


def read_layers(readme):
    """The README's layer table, top row first: [(name, {folder, ...}), ...]."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("| layer | folders |")
    except ValueError:
        sys.exit("%s: no layer table (a row '| layer | folders |')" % readme)
    layers = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        name, folders = (cell.strip() for cell in line.strip("|").split("|")[:2])
        layers.append((name, set(re.findall(r"`([^`/]+)/`", folders))))
    if not layers:
        sys.exit("%s: the layer table has no rows" % readme)
    return layers


def main(root):
    layers = read_layers(os.path.join(root, "README.md"))
    # Rank 0 is the bottom row.
    rank = {folder: len(layers) - 1 - i for i, (_, folders) in enumerate(layers) for folder in folders}
    names = {len(layers) - 1 - i: name for i, (name, _) in enumerate(layers)}
    faults = []
    checked = 0
    for top in sorted(rank):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue  # generated/ lives in the build tree
        for folder, _, files in os.walk(base):
            for file in sorted(files):
                if not file.endswith(SOURCES):
                    continue
                path = os.path.join(folder, file)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match or "/" not in match.group(1):
                            continue
                        checked += 1
                        target = match.group(1).split("/")[0]
                        if target in rank and rank[target] > rank[top]:
                            faults.append("%s:%d: %s (%s) includes %s (%s), a layer above it"
                                          % (os.path.relpath(path, root), number, top, names[rank[top]],
                                             match.group(1), names[rank[target]]))
    for fault in faults:
        print(fault)
    print("%d includes checked, %d go up the layer table" % (checked, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
