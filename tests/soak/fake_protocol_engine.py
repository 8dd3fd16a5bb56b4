#!/usr/bin/env python3
"""A stand-in xboard engine that speaks the protocol as its text is written, for the strict
referee's own test: it declares setboard=1, takes positions by setboard or by an edit block
(the side to move named by the last white/black or the dummy move before it), plays a legal
move of its own choosing (castling first, then captures, otherwise a seeded choice), shows one thinking line
whose PV is that move and a reply, refuses illegal moves with "Illegal move: MOVE", declines
draw offers by silence, and commits one chosen deviation from the protocol:

    fake_protocol_engine.py [--fault KIND] [--seed N] [--offer-draws N]

(--offer-draws: it offers a draw before each of its first N moves, an opponent for a GUI test
of declining.)

Faults: prompt ("> " in front of the first feature line), nosetboard (setboard=0), dashes
(moves as "move  e2-e4 "), zero-castle (castling as "0-0"), pv-count (a move count behind the
PV), pv-dash (PV moves with dashes), decline ("draw offer declined!" on "draw"), refusal
("ERROR: illegal move 'e2e5'"), forget-side (after "force" Black to move is forgotten),
ignore-rights (castling rights and en-passant square of setboard ignored, as if set up by
edit), no-refusal (an illegal move is ignored in silence), black-word (a line beginning
"Black" that a GUI takes for a result)."""

import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chess_rules  # noqa: E402

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fault", default="")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--offer-draws", type=int, default=0,
                        help="offer a draw before each of the first N moves")
    args = parser.parse_args()
    fault = args.fault
    rng = random.Random(args.seed)

    def say(text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()

    def word(move, board):
        if fault == "zero-castle" and board.squares[move[:2]] in "Kk" and \
                abs(ord(move[0]) - ord(move[2])) == 2:
            return "0-0" if move[2] == "g" else "0-0-0"
        if fault in ("dashes", "pv-dash"):
            return move[:2] + "-" + move[2:]
        return move

    def choose(board):
        moves = sorted(board.legal_moves())
        if not moves:
            return None
        castlings = [m for m in moves if board.squares[m[:2]] in "Kk" and
                     abs(ord(m[0]) - ord(m[2])) == 2]
        captures = [m for m in moves if m[2:4] in board.squares or
                    board.squares[m[:2]] in "Pp" and m[2:4] == board.ep]
        return rng.choice(castlings or captures or moves)

    board = chess_rules.Board(START)
    force = False
    white_named = True       # the side to move named by the last white/black
    editing = None
    say("Fake protocol engine")
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command = words[0]
        if editing is not None:
            if command == ".":
                fen_rows = []
                for rank in range(8, 0, -1):
                    row, empty = "", 0
                    for file in chess_rules.FILES:
                        piece = editing["squares"].get(file + str(rank))
                        if piece is None:
                            empty += 1
                        else:
                            row += (str(empty) if empty else "") + piece
                            empty = 0
                    fen_rows.append(row + (str(empty) if empty else ""))
                placement = "/".join(fen_rows)
                probe = chess_rules.Board(placement + " w - - 0 1") if "K" in placement and \
                    "k" in placement else None
                rights = ""
                if probe is not None:
                    for right, (king, _, rook, _) in chess_rules.CASTLINGS.items():
                        if probe.squares.get(king) == ("K" if right.isupper() else "k") and \
                                probe.squares.get(rook) == ("R" if right.isupper() else "r"):
                            rights += right
                side = "w" if editing["white_to_move"] else "b"
                board = chess_rules.Board("%s %s %s - 0 1" % (placement, side, rights or "-"))
                editing = None
            elif command == "#":
                editing["squares"] = {}
            elif command == "c":
                editing["white"] = not editing["white"]
            elif len(command) == 3:
                piece = command[0] if editing["white"] else command[0].lower()
                editing["squares"][command[1:]] = piece
            continue
        if command == "protover":
            say("%sfeature ping=1 setboard=%d usermove=0 draw=1 sigint=0 sigterm=0 "
                'myname="fake" done=1' % ("> " if fault == "prompt" else "",
                                          0 if fault == "nosetboard" else 1))
        elif command == "ping":
            say("pong " + words[1])
        elif command == "new":
            board = chess_rules.Board(START)
            force = False
            white_named = True
        elif command == "force":
            force = True
            if fault == "forget-side":
                white_named = True
        elif command in ("white", "black"):
            white_named = command == "white"
            board.white = white_named
        elif command == "setboard":
            fen = " ".join(words[1:])
            board = chess_rules.Board(fen)
            if fault == "ignore-rights":
                board.castling = "".join(
                    right for right, (king, _, rook, _) in chess_rules.CASTLINGS.items()
                    if board.squares.get(king) == ("K" if right.isupper() else "k") and
                    board.squares.get(rook) == ("R" if right.isupper() else "r"))
                board.ep = None
            white_named = board.white
        elif command == "edit":
            editing = {"squares": dict(board.squares), "white": True,
                       "white_to_move": white_named if fault != "forget-side" else True}
        elif command == "draw":
            if fault == "decline":
                say("draw offer declined!")
        elif command == "quit":
            return 0
        elif command == "go" or chess_rules.COORDINATE_WORD.fullmatch(command):
            if command != "go":
                if not board.is_legal(command):
                    if fault == "refusal":
                        say("ERROR: illegal move '%s'" % command)
                    elif fault != "no-refusal":
                        say("Illegal move: " + command)
                    continue
                board.play(command)
                if force:
                    continue
            force = False
            move = choose(board)
            if move is None:
                continue
            after = board.after(move)
            reply = choose(after)
            pv = " ".join(word(m, b) for m, b in ((move, board), (reply, after)) if m)
            if fault == "pv-count":
                pv += "  2"
            say("1 %d 0 %d %s" % (rng.randint(-50, 50), len(board.legal_moves()), pv))
            if fault == "black-word" and not board.white:
                say("Black to move, thinking")
            if args.offer_draws > 0:
                args.offer_draws -= 1
                say("offer draw")
            text = word(move, board)
            say("move  %s " % text if fault == "dashes" else "move " + text)
            board = after
        # Everything else (level, time, otim, post, hard, easy, random, accepted, result, ...)
        # needs no answer.
    return 0


if __name__ == "__main__":
    sys.exit(main())
