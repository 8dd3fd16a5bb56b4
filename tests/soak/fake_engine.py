#!/usr/bin/env python3
"""A scripted stand-in engine for the soak referee's own test: it speaks xboard or UCI (whichever
the first line asks for), plays the moves of a fixed script for the whole game, and commits one
chosen fault at one chosen ply.

    fake_engine.py --script "g1f3 g8f6 ..." [--fault KIND@PLY] [--claim TEXT]

The script's move at index n (0-based) is played when the game has n plies. Faults: illegal
(plays a2a5), hang (no answer), crash (SIGSEGV), exit (status 0 mid-game), slow (takes 1.5 s),
error (an "Error (...)" line before the move), info (a complaint in an "info string"), stderr
(a line on stderr before the move), claim (prints --claim before the move), offer (offers a
draw before the move), resign (resigns; counters 1 and 0). When the script has run out the
engine has no move: it prints --claim (xboard; "|" separates lines), then resigns with
--resign-at-end, or it prints "bestmove (none)" (UCI). On "draw" it accepts when --accept-draw
is given.
"""

import argparse
import os
import signal
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", default="")
    parser.add_argument("--fault", default="")
    parser.add_argument("--claim", default="")
    parser.add_argument("--accept-draw", action="store_true")
    parser.add_argument("--resign-at-end", action="store_true")
    args = parser.parse_args()
    script = args.script.split()
    fault, _, fault_ply = args.fault.partition("@")
    fault_ply = int(fault_ply) if fault_ply else -1

    def say(text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()

    def answer(ply, uci):
        """The engine's answer with the game at `ply` plies: "moved", "none" or "end"."""
        if ply >= len(script):
            if uci:
                say("bestmove (none)")
                return "none"
            for line in args.claim.split("|"):
                say(line)
            if args.resign_at_end:
                say("resign\nAllocated move lists: 0\nAllocated path moves: 0")
                return "end"
            return "none"
        move = script[ply]
        if ply == fault_ply:
            if fault == "illegal":
                move = "a2a5"
            elif fault == "hang":
                time.sleep(3600)
            elif fault == "crash":
                os.kill(os.getpid(), signal.SIGSEGV)
            elif fault == "exit":
                sys.exit(0)
            elif fault == "slow":
                time.sleep(1.5)
            elif fault == "error":
                say("Error (unexpected): nothing")
            elif fault == "info":
                say("info string illegal move 'f', no position")
            elif fault == "stderr":
                sys.stderr.write("something went wrong\n")
                sys.stderr.flush()
            elif fault == "claim":
                say(args.claim)
            elif fault == "offer":
                say("offer draw")
            elif fault == "resign":
                say("resign")
                say("Allocated move lists: 1")
                say("Allocated path moves: 0")
                return "end"
        if uci:
            say("bestmove " + move)
        else:
            if move[:1] in "abcdefgh" and len(move) >= 4:
                move = " %s-%s%s" % (move[:2], move[2:4], move[4:] or " ")
            say("move " + move)
        return "moved"

    first = sys.stdin.readline().strip()
    uci = first == "uci"
    if uci:
        say("id name fake")
        say("option name Hash type spin default 1 min 1 max 16")
        say("uciok")
    ply = 0
    force = False
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        word = words[0]
        if word == "quit":
            say("bye")
            return 0
        if uci:
            if word == "isready":
                say("readyok")
            elif word == "position":
                moves = len(words) - words.index("moves") - 1 if "moves" in words else 0
                if words[1] == "fen":   # the ply from the side to move and the move number
                    ply = (int(words[7]) - 1) * 2 + (words[3] == "b") + moves
                else:
                    ply = moves
            elif word == "go" and answer(ply, True) == "end":
                return 0
            continue
        if word == "protover":
            say("feature ping=1 setboard=0 usermove=0 done=1")
        elif word == "ping":
            say("pong " + words[1])
        elif word == "force":
            force = True
        elif word == "draw":
            if args.accept_draw:
                say("offer draw")
        elif word == "go" or (len(word) >= 4 and word[0] in "abcdefgh" and word[1] in "12345678"):
            if word == "go":
                force = False
            else:
                ply += 1
            if not force:
                outcome = answer(ply, False)
                if outcome == "end":
                    return 0
                ply += outcome == "moved"
    return 0


if __name__ == "__main__":
    sys.exit(main())
