#!/usr/bin/env python3
"""How much of its clock Zorvani used in xboard matches played by tests/gui/run_match.py.

For each --out directory of run_match.py, from xboard's debug logs: the thinking time of each
side summed over its moves (from the line xboard sent to the move it read back, as xboard
charges it) against the time that side had (base + increment x its moves, or base x the
sessions it reached), over the match and per game; the longest think of Zorvani against the
clock it had when it began, and its moves over an eighth of that clock; the score and the
losses on time from the runner's results.json.

Usage: tools/clock_use.py DIR...
"""

import glob
import json
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "gui"))
import run_match  # noqa: E402  (the runner's own reading of the debug log)


def clock_seconds(tc):
    parts = tc.split(":")
    return int(parts[0]) * 60 + (int(parts[1]) if len(parts) > 1 else 0)


def thinks(events, who):
    """(ms, centiseconds on that side's clock as xboard last told Zorvani) for each move."""
    found, start, clock = [], None, None
    clock_word = "time" if who == "first" else "otim"
    for _, ms, kind, side, text in events:
        if kind == "send" and side == "first":
            told = re.match(r"^%s (-?\d+)$" % clock_word, text)
            if told:
                clock = int(told.group(1))
        if kind == "send" and side == who and (text == "go" or run_match.COORDINATE_MOVE.match(text)):
            start = ms
        elif kind == "recv" and side == who and text.startswith("move ") and start is not None:
            found.append((ms - start, clock))
            start = None
    return found


def match_games(directory):
    """Per finished game: Zorvani's and the opponent's thinks and available seconds."""
    games = []
    for instance in sorted(glob.glob(os.path.join(directory, "instance-*"))):
        with open(os.path.join(instance, "xboard-command.json")) as f:
            command = json.load(f)
        option = {command[k]: command[k + 1] for k in range(1, len(command) - 1)
                  if command[k].startswith("-")}
        base = clock_seconds(option["-tc"])
        increment = float(option.get("-inc", 0))
        session = int(option.get("-mps", 0))

        def available(moves):
            if session:
                return base * max(1, -(-moves // session))
            return base + increment * moves

        events = run_match.read_debug_log(os.path.join(instance, "xboard-debug.txt"))
        for game in run_match.split_games(events):
            if game.get("unfinished"):
                continue
            own, other = thinks(game["events"], "first"), thinks(game["events"], "second")
            games.append({"own": own, "own_available": available(len(own)),
                          "other": other, "other_available": available(len(other)),
                          "session": session, "base": base})
    return games


def report(directory):
    games = match_games(directory)
    if not games:
        return f"{directory}: no finished game"
    results_path = os.path.join(directory, "results.json")
    score = ""
    if os.path.exists(results_path):
        with open(results_path) as f:
            rows = [r for r in json.load(f)["games"] if not r.get("void")]
        score = (f"score {sum(r['points'] for r in rows):g}/{len(rows)}, "
                 f"{sum(1 for r in rows if r.get('lost_on_time'))} lost on time; ")
    used = sum(t for g in games for t, _ in g["own"]) / 1000
    had = sum(g["own_available"] for g in games)
    other_used = sum(t for g in games for t, _ in g["other"]) / 1000
    other_had = sum(g["other_available"] for g in games)
    shares = [sum(t for t, _ in g["own"]) / 1000 / g["own_available"] for g in games]
    long_shares = [s for g, s in zip(games, shares) if len(g["own"]) >= 60]
    share_of_clock = [t / (c * 10) for g in games for t, c in g["own"] if c and c > 0]
    over_eighth = sum(1 for g in games for t, c in g["own"] if c is not None and t * 8 > c * 10)
    moves = statistics.mean(len(g["own"]) for g in games)
    text = (f"{os.path.basename(os.path.normpath(directory))}: {score}{len(games)} games, "
            f"{moves:.0f} moves on average; Zorvani used {used:.0f} of {had:.0f} s "
            f"({100 * used / had:.1f} %), per game median {100 * statistics.median(shares):.1f} % "
            f"(lowest {100 * min(shares):.1f}, highest {100 * max(shares):.1f})")
    if long_shares:
        text += f", in the {len(long_shares)} games of 60 moves or more {100 * statistics.mean(long_shares):.1f} %"
    session = games[0]["session"]
    full = [g for g in games if session and len(g["own"]) >= session]
    if full:
        first = [sum(t for t, _ in g["own"][:session]) / 1000 / g["base"] for g in full]
        text += (f"; in the {len(full)} games that completed the first session of {session} "
                 f"moves it used {100 * statistics.mean(first):.1f} % of its time on them "
                 f"(lowest {100 * min(first):.1f})")
    text += (f"; the opponent used {other_used:.0f} of {other_had:.0f} s "
             f"({100 * other_used / other_had:.1f} %); longest think against the clock left "
             f"{100 * max(share_of_clock, default=0):.1f} %, moves over an eighth of it: {over_eighth}")
    return text


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    for directory in sys.argv[1:]:
        print(report(directory))
    return 0


if __name__ == "__main__":
    sys.exit(main())
