#!/usr/bin/env python3
"""The real engine searches a position the same way through both front ends: "go depth 5" after
"position fen" gives the best move, score and node count of "sd 5" and "go" after the position
was set up with xboard's edit block. Runs every position of the bench list
(tools/bench_positions.h), each in a fresh process and directory with the same random.tab.

Usage: depth_equivalence.py --binary build/zorvani [--depth 5]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
RANDOM_TAB = os.path.join(ROOT, "tests", "transcripts", "fixtures", "fixed-random.tab")
POSITIONS = os.path.join(ROOT, "tools", "bench_positions.h")


def bench_positions():
    with open(POSITIONS, encoding="utf-8") as f:
        return re.findall(r'\{"([a-z-]+)", "([^"]+)"\}', f.read())


def run(binary, text):
    directory = tempfile.mkdtemp(prefix="zorvani-equivalence-")
    try:
        shutil.copyfile(RANDOM_TAB, os.path.join(directory, "random.tab"))
        result = subprocess.run([binary], input=text.encode(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=directory, timeout=300)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    if result.returncode != 0 or result.stderr:
        raise RuntimeError("engine failed: %d %s" % (result.returncode, result.stderr.decode()))
    return result.stdout.decode("latin-1")


def edit_block(fen):
    """The edit block that sets up the FEN's pieces: White's first, then "c" and Black's."""
    placement, side = fen.split()[:2]
    pieces = {"w": [], "b": []}
    for rank_index, row in enumerate(placement.split("/")):
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
                continue
            square = "abcdefgh"[file] + str(8 - rank_index)
            pieces["w" if ch.isupper() else "b"].append(ch.upper() + square)
            file += 1
    lines = (["black"] if side == "b" else []) + ["edit", "#"] + pieces["w"] + ["c"] + pieces["b"] + ["."]
    return lines


def xboard_search(binary, fen, depth):
    lines = ["xboard", "protover 2", "new", "force"] + edit_block(fen) + ["sd %d" % depth, "go"]
    output = run(binary, "".join(line + "\n" for line in lines))
    side = fen.split()[1]
    move = re.search(r"^move +(\S+)", output, re.M).group(1)
    if move in ("0-0", "0-0-0"):
        rank = "1" if side == "w" else "8"
        move = "e" + rank + ("g" if move == "0-0" else "c") + rank
    move = move.replace("-", "")
    score = None
    for m in re.finditer(r"^[ \d]\d(?:\s+(-?\d+)| Mate(\d\d)|-Mate(\d\d)) +\d+ +\d+ ", output, re.M):
        if m.group(1) is not None:
            score = "cp %d" % int(m.group(1))
        elif m.group(2) is not None:
            score = "mate %d" % int(m.group(2))
        else:
            score = "mate -%d" % int(m.group(3))
    nodes = int(re.search(r"^(\d+) nodes \(int:", output, re.M).group(1))
    return move, score, nodes


def uci_search(binary, fen, depth):
    output = run(binary, "uci\nucinewgame\nposition fen %s\ngo depth %d\n" % (fen, depth))
    move = re.search(r"^bestmove (\S+)", output, re.M).group(1)
    scores = re.findall(r"^info depth \d+ score (cp -?\d+|mate -?\d+) time ", output, re.M)
    nodes = int(re.search(r"^info time \d+ nodes (\d+) nps", output, re.M).group(1))
    return move, scores[-1] if scores else None, nodes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--depth", type=int, default=5)
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    positions = bench_positions()
    failures = 0
    for name, fen in positions:
        xboard = xboard_search(binary, fen, options.depth)
        uci = uci_search(binary, fen, options.depth)
        same = xboard == uci
        failures += not same
        print("%-4s %-15s xboard %-6s %-9s %9d   uci %-6s %-9s %9d" %
              ("ok" if same else "FAIL", name, *xboard, *uci))
    print("%d of %d positions alike" % (len(positions) - failures, len(positions)))
    return 1 if failures or len(positions) != 16 else 0


if __name__ == "__main__":
    sys.exit(main())
