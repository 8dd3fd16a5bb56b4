#!/usr/bin/env python3
"""Writes the input of every transcript case as a fuzz seed: corpus/uci/t-NAME for a case that
starts with "uci" (without that line: the uci target sends it itself), corpus/xboard/t-NAME for
the others. Input that a case sends after waiting for the engine's output, or after a pause,
follows a "#wait" marker, so it arrives while the engine searches. Seeds longer than the
target's longest input are left out. Run it again after adding transcript cases.

Usage: seeds_from_transcripts.py [CASE_FILE...]   (default: every case file)
"""

import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "transcripts"))
import run_transcripts  # noqa: E402

LONGEST = {"xboard": 8192, "uci": 8192}


def seed_bytes(case):
    parts = []
    for kind, value, text in case.schedule:
        if kind == "wait":
            parts.append("#wait 10\n")
        elif value > 0:
            parts.append("#wait 40\n" + text)
        else:
            parts.append(text)
    text = "".join(parts)
    target = "xboard"
    first = text.lstrip("\n").split("\n", 1)
    if first[0].strip() == "uci":
        target = "uci"
        text = first[1] if len(first) > 1 else ""
    return target, text.encode("latin-1")


def main(paths):
    paths = paths or sorted(glob.glob(os.path.join(HERE, "..", "transcripts", "cases", "*.txt")))
    written = {"xboard": 0, "uci": 0}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0]
        for case in run_transcripts.parse_file(path):
            target, data = seed_bytes(case)
            if not data.strip() or len(data) > LONGEST[target]:
                continue
            slug = re.sub(r"[^a-z0-9]+", "-", case.name.lower()).strip("-")[:60]
            folder = os.path.join(HERE, "corpus", target)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "t-%s-%s" % (stem, slug)), "wb") as f:
                f.write(data)
            written[target] += 1
    print("seeds: %d xboard, %d uci" % (written["xboard"], written["uci"]))


if __name__ == "__main__":
    main(sys.argv[1:])
