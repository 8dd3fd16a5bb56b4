#!/usr/bin/env python3
"""The parallel search measured: the node rate of st searches and the time to a fixed depth at
several thread counts, on the four positions of tools/node_rate.py (reached by moves from the
start, through the xboard protocol, a fresh process for every search).

For each search it prints the nodes, the wall time and the CPU time (user and system, from the
process's resource usage): the node rate per wall second is what a user gets on idle cores; the
rate per CPU second shows what each thread achieves when the machine is shared and the threads
wait for their turn, so on a loaded machine N times the one-thread rate per CPU second is the
wall rate the N threads would give on N idle cores. Pin it to idle cores with taskset.

  tools/thread_scaling.py [--engine build/zorvani] [--threads 1,2,4,8] [--seconds 5]
                          [--depth 10] [--runs 1]

--seconds 0 skips the node rates, --depth 0 the time to depth."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

POSITIONS = [
    ("start", ""),
    ("italian", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5"),
    ("queens-gambit", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6"),
    ("najdorf", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3 "
                "f8e7 d1d2 e8g8 e1c1 b8d7 g2g4 b7b5"),
]

NODES = re.compile(r"^(\d+) nodes \(int:", re.M)
# A thinking line of a finished iteration: depth, score, centiseconds, nodes, line.
ITERATION = re.compile(r"^\s*(\d+)\s+-?\d+\s+(\d+)\s+(\d+)\s", re.M)


def run(engine, threads, moves, limit, directory):
    """One search: (nodes, wall seconds, cpu seconds, output)."""
    commands = ["xboard", "protover 2", "cores %d" % threads, "new", "force"]
    commands += moves.split()
    commands += ["post", limit, "go"]
    start = time.monotonic()
    child = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=directory, text=True)
    child.stdin.write("\n".join(commands) + "\n")
    child.stdin.flush()
    output = []
    for line in child.stdout:
        output.append(line)
        if line.startswith("move "):
            break
    wall = time.monotonic() - start
    child.stdin.write("quit\n")
    child.stdin.close()
    output.append(child.stdout.read())
    _, _, usage = os.wait4(child.pid, 0)
    text = "".join(output)
    m = NODES.search(text)
    nodes = int(m.group(1)) if m else 0
    return nodes, wall, usage.ru_utime + usage.ru_stime, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default="build/zorvani")
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--depth", type=int, default=10)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    counts = [int(t) for t in args.threads.split(",")]
    engine = os.path.abspath(args.engine)
    with tempfile.TemporaryDirectory() as directory:
        if args.seconds > 0:
            print("node rate, st %d (best of %d runs)" % (args.seconds, args.runs))
            print("%-14s %7s %12s %10s %10s %8s %8s" % ("position", "threads", "nodes", "n/s",
                                                      "n/cpu-s", "wall x", "cpu x"))
            for name, moves in POSITIONS:
                base = None
                for threads in counts:
                    best = None
                    for _ in range(args.runs):
                        nodes, wall, cpu, _ = run(engine, threads, moves,
                                                  "st %d" % args.seconds, directory)
                        figures = (nodes / wall, nodes / max(cpu, 1e-6), nodes)
                        if best is None or figures[0] > best[0]:
                            best = figures
                    if base is None:
                        base = best
                    print("%-14s %7d %12d %10.0f %10.0f %8.2f %8.2f" % (
                        name, threads, best[2], best[0], best[1], best[0] / base[0],
                        threads * best[1] / base[1]))
                sys.stdout.flush()
        if args.depth > 0:
            print("time to depth %d (the iteration's last line; seconds)" % args.depth)
            print("%-14s %7s %10s %12s %10s" % ("position", "threads", "seconds", "nodes",
                                              "cpu-s"))
            for name, moves in POSITIONS:
                for threads in counts:
                    _, wall, cpu, text = run(engine, threads, moves, "sd %d" % args.depth,
                                             directory)
                    last = [m for m in ITERATION.finditer(text) if int(m.group(1)) == args.depth]
                    seconds = int(last[-1].group(2)) / 100 if last else float("nan")
                    nodes = int(last[-1].group(3)) if last else 0
                    print("%-14s %7d %10.2f %12d %10.1f" % (name, threads, seconds, nodes, cpu))
                    sys.stdout.flush()


if __name__ == "__main__":
    main()
