#!/usr/bin/env python3
"""The soak referee against scripted engines (fake_engine.py) that commit one fault each: every
kind of fault must be counted once, against the right side, and clean games must count none.
Needs Stockfish as the oracle; without it the test is skipped (exit status 77)."""

import os
import shlex
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_soak  # noqa: E402

FAKE = [sys.executable, os.path.join(HERE, "fake_engine.py")]
# Both knights out and back twice: the start position for the third time after 8 plies.
SHUFFLE = "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8"
FOOLS_MATE = "f2f3 e7e5 g2g4 d8h4"
# The shortest stalemate (Sam Loyd's): Black has no move after 19 plies.
STALEMATE = ("e2e3 a7a5 d1h5 a8a6 h5a5 h7h5 h2h4 a6h6 a5c7 f7f6 c7d7 e8f7 d7b7 d8d3 b7b8 d3h7 "
             "b8c8 f7g6 c8e6")
# Both sides castle in the engine's own notation, then shuffle the queen's knights.
CASTLING = "g1f3 g8f6 g2g3 g7g6 f1g2 f8g7 0-0 0-0 b1c3 b8c6 c3b1 c6b8 b1c3 b8c6 c3b1 c6b8"

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
NO_FAULTS = {}

# name, protocol, options of A (White), options of B (Black), result, ending, faults {kind: side}
CASES = [
    ("clean xboard game", "xboard", [], [], "1/2-1/2", "repetition", NO_FAULTS),
    ("clean UCI game", "uci", [], [], "1/2-1/2", "repetition", NO_FAULTS),
    ("clean mixed game", "mixed", [], [], "1/2-1/2", "repetition", NO_FAULTS),
    ("castling in the engine's notation", "xboard", ["--script", CASTLING],
     ["--script", CASTLING], "1/2-1/2", "repetition", NO_FAULTS),
    ("mate announced as today", "xboard", ["--script", FOOLS_MATE, "--claim", "computer mates"],
     ["--script", FOOLS_MATE], "0-1", "checkmate", NO_FAULTS),
    ("mate announced, then resigned", "xboard",
     ["--script", FOOLS_MATE, "--claim", "[Zorvani] Mate|computer mates", "--resign-at-end"],
     ["--script", FOOLS_MATE], "0-1", "checkmate", NO_FAULTS),
    ("stalemate announced", "xboard", ["--script", STALEMATE],
     ["--script", STALEMATE, "--claim", "[Zorvani] Stalemate|game is a draw"], "1/2-1/2",
     "stalemate", NO_FAULTS),
    ("stalemate announced as a mate", "xboard", ["--script", STALEMATE],
     ["--script", STALEMATE, "--claim", "0-1 {Black mates}"], "1/2-1/2", "stalemate",
     {"false_claim": "black"}),
    ("resigned in a stalemate", "xboard", ["--script", STALEMATE],
     ["--script", STALEMATE, "--resign-at-end"], "1/2-1/2", "stalemate",
     {"false_claim": "black"}),
    ("mate announced with the result", "xboard",
     ["--script", FOOLS_MATE, "--claim", "0-1 {Black mates}"], ["--script", FOOLS_MATE],
     "0-1", "checkmate", NO_FAULTS),
    ("mate announced for the wrong side", "xboard",
     ["--script", FOOLS_MATE, "--claim", "1-0 {White mates}"], ["--script", FOOLS_MATE],
     "0-1", "checkmate", {"false_claim": "white"}),
    ("stalemate announced after a mate", "xboard",
     ["--script", FOOLS_MATE, "--claim", "game is a draw"], ["--script", FOOLS_MATE],
     "0-1", "checkmate", {"false_claim": "white"}),
    ("mate announced while the game goes on", "xboard", [],
     ["--fault", "claim@3", "--claim", "0-1 {Black mates}"], "1/2-1/2", "repetition",
     {"false_claim": "black"}),
    ("UCI side mated", "uci", ["--script", FOOLS_MATE], ["--script", FOOLS_MATE], "0-1",
     "checkmate", NO_FAULTS),
    ("illegal move", "xboard", ["--fault", "illegal@2"], [], "0-1", "illegal move",
     {"illegal": "white"}),
    ("illegal UCI move", "uci", [], ["--fault", "illegal@3"], "1-0", "illegal move",
     {"illegal": "black"}),
    ("hang", "xboard", [], ["--fault", "hang@3"], "*", "hang", {"hang": "black"}),
    ("UCI hang", "uci", ["--fault", "hang@2"], [], "*", "hang", {"hang": "white"}),
    ("crash", "xboard", ["--fault", "crash@2"], [], "*", "crash", {"crash": "white"}),
    ("exit in the middle of the game", "mixed", [], ["--fault", "exit@1"], "*", "crash",
     {"crash": "black"}),
    ("loss on time", "xboard", [], ["--fault", "slow@3"], "1-0", "time", {"time": "black"}),
    ("error line", "xboard", ["--fault", "error@4"], [], "1/2-1/2", "repetition",
     {"error_line": "white"}),
    ("complaint in an info string", "uci", ["--fault", "info@6"], [], "1/2-1/2", "repetition",
     {"error_line": "white"}),
    ("standard error", "uci", [], ["--fault", "stderr@5"], "1/2-1/2", "repetition",
     {"error_line": "black"}),
    ("resignation with a counter left", "xboard", ["--fault", "resign@4"], [], "0-1",
     "resignation", {"counters": "white"}),
    ("draw offered and agreed", "xboard", ["--fault", "offer@2"], ["--accept-draw"],
     "1/2-1/2", "draw agreed", NO_FAULTS),
    ("draw offered to a UCI engine", "mixed", ["--fault", "offer@2"], ["--accept-draw"],
     "1/2-1/2", "repetition", NO_FAULTS),
]


def play(protocol, a_options, b_options, extra=()):
    def command(options):
        if "--script" not in options:
            options = ["--script", SHUFFLE] + options
        return shlex.join(FAKE + options)

    args = run_soak.build_parser().parse_args(
        ["--engine-a", command(a_options), "--engine-b", command(b_options),
         "--protocol", protocol, "--tc", "1+0", "--hang-margin", "1", "--opening-plies", "0"]
        + list(extra))
    config = run_soak.Config(args)
    oracle = run_soak.Oracle(run_soak.find_stockfish(None))
    try:
        return run_soak.Game(0, config, oracle).play()
    finally:
        oracle.close()


class Referee(unittest.TestCase):
    def test_cases(self):
        for name, protocol, a_options, b_options, result, ending, faults in CASES:
            with self.subTest(name):
                game = play(protocol, a_options, b_options)
                found = {}
                for kind, who, text in game.faults:
                    self.assertNotIn(kind, found, "%s counted twice: %s" % (kind, game.faults))
                    found[kind] = who.split("(")[0]
                self.assertEqual(found, faults, game.faults)
                self.assertEqual((game.result, game.reason), (result, ending), game.faults)

    def test_uci_positions_as_fen(self):
        for name, a_options, b_options, result, ending in [
                ("repetition", [], [], "1/2-1/2", "repetition"),
                ("mate", ["--script", FOOLS_MATE], ["--script", FOOLS_MATE], "0-1", "checkmate")]:
            with self.subTest(name):
                game = play("uci", a_options, b_options, ["--uci-position", "fen"])
                self.assertEqual(game.faults, [])
                self.assertEqual((game.result, game.reason), (result, ending))
                log = "\n".join(game.log)
                self.assertIn("< position fen " + START_FEN, log)
                self.assertNotIn("position startpos", log)

    def test_castling_reaches_the_record_as_king_moves(self):
        game = play("xboard", ["--script", CASTLING], ["--script", CASTLING])
        self.assertEqual(game.moves[6:8], ["e1g1", "e8g8"])


if __name__ == "__main__":
    if not run_soak.find_stockfish(None):
        print("SKIPPED: the soak referee needs Stockfish (Debian package stockfish)")
        sys.exit(run_soak.SKIP_STATUS)
    unittest.main()
