#!/usr/bin/env python3
"""Plays every input of the fuzz corpus through the engine, as a test: each must end normally
(exit status 0, nothing on standard error, which is where a sanitizer reports) with the
allocation counters at 0 (in a UCI session as info strings after "debug on"), or with the
"quit" text. Crash inputs that the fuzzer found are kept
in the corpus once fixed, so this replays them on every build, the sanitizer build included.

Usage: replay_corpus.py --binary build/zorvani [CORPUS_DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "transcripts", "fixtures", "fixed-random.tab")
# A UCI session shows the counters only in debug mode, as info strings.
ENDINGS = (b"Allocated move lists: 0\nAllocated path moves: 0\n", b"\nzorvani terminating!\n",
           b"info string Allocated move lists: 0\ninfo string Allocated path moves: 0\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("corpus", nargs="?", default=os.path.join(HERE, "corpus"))
    options = parser.parse_args()
    names = sorted(os.listdir(options.corpus))
    failures = 0
    for name in names:
        with open(os.path.join(options.corpus, name), "rb") as f:
            data = f.read()
        directory = tempfile.mkdtemp(prefix="zorvani-corpus-")
        try:
            shutil.copyfile(FIXTURE, os.path.join(directory, "random.tab"))
            result = subprocess.run([os.path.abspath(options.binary)], input=data, cwd=directory,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        except subprocess.TimeoutExpired:
            result = None
        finally:
            shutil.rmtree(directory, ignore_errors=True)
        problems = []
        if result is None:
            problems.append("no exit within 120 s")
        else:
            if result.returncode != 0:
                problems.append("exit status %d" % result.returncode)
            if result.stderr:
                problems.append("standard error:\n" + result.stderr.decode("latin-1")[-3000:])
            if not result.stdout.endswith(ENDINGS):
                problems.append("output ends:\n" + result.stdout[-300:].decode("latin-1"))
        if problems:
            failures += 1
            print("FAIL %s" % name)
            for problem in problems:
                print("  " + problem)
        else:
            print("ok   %s" % name)
    print("%d passed, %d failed" % (len(names) - failures, failures))
    return 1 if failures or not names else 0


if __name__ == "__main__":
    sys.exit(main())
