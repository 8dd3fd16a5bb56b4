#!/usr/bin/env python3
"""Sums the fuzzer_stats files of the AFL++ instances of one run into one line."""

import sys


def read_stats(path):
    stats = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.partition(":")
            stats[key.strip()] = value.strip()
    return stats


def main(paths):
    runs = [read_stats(path) for path in paths]
    if not runs:
        print("run_fuzz: no fuzzer statistics")
        return 1
    total = lambda key: sum(int(run.get(key, "0")) for run in runs)
    seconds = max(int(run.get("run_time", "0")) for run in runs) or 1
    coverage = max(float(run.get("bitmap_cvg", "0%").rstrip("%")) for run in runs)
    print("run_fuzz: %d executions in %d s (%d/s), %d inputs in the queues, map coverage %.2f%%, "
          "%d crashes, %d hangs"
          % (total("execs_done"), seconds, total("execs_done") // seconds, total("corpus_count"),
             coverage, total("saved_crashes"), total("saved_hangs")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
