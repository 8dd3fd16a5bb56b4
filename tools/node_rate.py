#!/usr/bin/env python3
"""Node rate of xboard engines side by side: every engine searches the same four positions for the
same time ("st"), runs alternating between the engines so that all of them meet the same load on a
shared machine; each figure is the best of the runs. Prints nodes per second per engine and
position, the ratio of the first engine to each other one, and the geometric mean of the ratios.

  tools/node_rate.py [--seconds 10] [--runs 3] NAME=PROGRAM [NAME=PROGRAM ...]

A PROGRAM whose name contains "hoichess" is run as HoiChess (-x, "book off", its own figures from
"option verbose=1"); any other as Zorvani (the node count and rate of its statistics line). The
positions are reached by moves from the start, so every engine sees the same game history."""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

POSITIONS = [
    ("start", ""),
    ("italian", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5"),
    ("queens-gambit", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6"),
    ("najdorf", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3 "
                "f8e7 d1d2 e8g8 e1c1 b8d7 g2g4 b7b5"),
]

ZORVANI_RATE = re.compile(r"^(\d+) nodes \(int:.*\), (\d+) n/s$", re.M)
HOICHESS_RATE = re.compile(r"^Info: searchtime=([\d.]+) nps=(\d+)$", re.M)


def search(program, moves, seconds, directory):
    """Nodes per second of one st search, from the engine's own statistics."""
    hoichess = "hoichess" in os.path.basename(program)
    args = [program, "-x"] if hoichess else [program]
    commands = ["xboard", "protover 2"]
    if hoichess:
        commands += ["book off", "option verbose=1"]
    commands += ["new", "force"] + moves.split() + ["post", "st %d" % seconds, "go"]
    engine = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, cwd=directory)
    engine.stdin.write("\n".join(commands) + "\n")
    engine.stdin.flush()
    output = []
    for line in engine.stdout:
        output.append(line)
        if line.startswith("move "):
            break
    engine.stdin.write("quit\n")
    engine.stdin.flush()
    engine.communicate(timeout=30)
    text = "".join(output)
    found = (HOICHESS_RATE if hoichess else ZORVANI_RATE).search(text)
    if found is None:
        sys.exit("node_rate: no rate from %s:\n%s" % (program, text[-2000:]))
    return int(found.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("engines", nargs="+", metavar="NAME=PROGRAM")
    options = parser.parse_args()
    engines = []
    for entry in options.engines:
        name, _, program = entry.partition("=")
        if not program or shutil.which(program) is None:
            sys.exit("node_rate: %s: no program %r" % (name, program))
        engines.append((name, os.path.abspath(shutil.which(program))))

    directory = tempfile.mkdtemp(prefix="zorvani-rate-")  # random.tab and other files land here
    try:
        header = "%-14s" % "position" + "".join("%16s" % (n + " n/s") for n, _ in engines)
        header += "".join("%18s" % ("%s/%s" % (engines[0][0], n)) for n, _ in engines[1:])
        print(header, flush=True)
        ratios = [[] for _ in engines[1:]]
        for position, moves in POSITIONS:
            best = [0] * len(engines)
            for _ in range(options.runs):
                for i, (_, program) in enumerate(engines):
                    best[i] = max(best[i], search(program, moves, options.seconds, directory))
            line = "%-14s" % position + "".join("%16d" % rate for rate in best)
            for i in range(1, len(engines)):
                ratios[i - 1].append(best[0] / best[i])
                line += "%18.2f" % (best[0] / best[i])
            print(line, flush=True)
        if ratios:
            mean = "".join("%18.2f" % math.exp(sum(map(math.log, r)) / len(r)) for r in ratios)
            print("%-14s" % "geometric mean" + " " * 16 * len(engines) + mean)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
