#!/usr/bin/env python3
"""Fails when a folder of src/ includes a header of a folder above it.

The engine is layered: the program start above the two front ends, the front ends above the
search, then the tables, the position, the evaluation, the board and the platform at the bottom.
Data flows down and reports flow up through search/report.h, so a header that names a higher
folder is a wrong turn in the architecture, even when it compiles.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "board", "eval", "position", "tables", "search", ("xboard", "uci"), "app"]
RANK = {}
for rank, layer in enumerate(LAYERS):
    for name in (layer if isinstance(layer, tuple) else (layer,)):
        RANK[name] = rank

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main(source_root):
    faults = []
    for path in sorted(pathlib.Path(source_root, "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(source_root).parts[1]
        if folder not in RANK:
            faults.append(f"{path}: folder '{folder}' has no place in the layers")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            target = match.group(1)
            if target not in RANK:
                faults.append(f"{path}:{number}: includes unknown folder '{target}'")
            elif RANK[target] >= RANK[folder]:
                faults.append(f"{path}:{number}: '{folder}' must not include {line.strip()}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} layering faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]))
