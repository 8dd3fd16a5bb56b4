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
import chess_rules  # noqa: E402
import run_soak  # noqa: E402
import xboard_reader  # noqa: E402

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


STRICT_FAKE = [sys.executable, os.path.join(HERE, "fake_protocol_engine.py")]
CASTLE_BOTH = "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 9"
NO_RIGHTS = "r3k2r/pbppqppp/1pn2n2/4p3/2B1P3/2NP1N2/PPP2PPP/R2Q1RK1 b - - 0 8"
EN_PASSANT = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"
BLACK_TO_MOVE = "8/8/8/8/8/8/2Q1p1K1/k7 b - - 0 1"

# name, fault of engine A (White in game 1, Black in game 2), positions of games 1 to 4 (the
# fourth is set up by an edit block), faults expected {kind: "A"}
STRICT_CASES = [
    ("protocol spoken as written", "", [CASTLE_BOTH, NO_RIGHTS, EN_PASSANT, BLACK_TO_MOVE], {}),
    ("prompt before the first feature line", "prompt", [CASTLE_BOTH], {"protocol", "hang"}),
    ("no setboard feature", "nosetboard", [CASTLE_BOTH], {"protocol"}),
    ("moves with dashes and blanks", "dashes", [EN_PASSANT], {"protocol"}),
    ("castling written 0-0", "zero-castle", [CASTLE_BOTH], {"protocol"}),
    ("move count behind the PV", "pv-count", [EN_PASSANT], {"protocol"}),
    ("PV moves with dashes", "pv-dash", [EN_PASSANT], {"protocol"}),
    ("draw declined in words", "decline", [NO_RIGHTS] * 3, {"protocol"}),
    ("refusal in the wrong form", "refusal", [EN_PASSANT] * 2, {"protocol"}),
    ("an illegal move ignored in silence", "no-refusal", [EN_PASSANT] * 2, {"protocol"}),
    # The illegal move is in the PV before it is played.
    ("castling rights of setboard ignored", "ignore-rights", [NO_RIGHTS] * 2,
     {"illegal", "protocol"}),
    ("Black to move lost at force", "forget-side", [CASTLE_BOTH] * 3 + [BLACK_TO_MOVE],
     {"illegal", "protocol"}),
    ("a line beginning with Black", "black-word", [BLACK_TO_MOVE], {"false_claim"}),
]


def play_strict(fault, positions, games):
    def command(options):
        return shlex.join(STRICT_FAKE + options)
    args = run_soak.build_parser().parse_args(
        ["--strict", "--engine-a", command(["--fault", fault] if fault else []),
         "--engine-b", command(["--seed", "2"]), "--tc", "1+0", "--hang-margin", "1",
         "--max-plies", "40"])
    config = run_soak.Config(args)
    config.positions = positions
    oracle = run_soak.Oracle(run_soak.find_stockfish(None))
    try:
        return [run_soak.Game(index, config, oracle).play() for index in range(games)]
    finally:
        oracle.close()


class StrictReferee(unittest.TestCase):
    def test_cases(self):
        for name, fault, positions, expected in STRICT_CASES:
            with self.subTest(name):
                # A hang at the start costs the whole start-up time: one game shows it.
                count = {"": 4, "forget-side": 4, "prompt": 1}.get(fault, 2)
                games = play_strict(fault, positions, count)
                found = {(kind, who.split("(")[1][0]) for game in games
                         for kind, who, _ in game.faults}
                self.assertEqual(found, {(kind, "A") for kind in expected},
                                 [game.faults[:3] for game in games])

    def test_positions_cover_every_castling_subset(self):
        rights = {fen.split()[2] for fen in run_soak.strict_positions()}
        subsets = {"".join(c for k, c in enumerate("KQkq") if mask >> k & 1) or "-"
                   for mask in range(16)}
        self.assertLessEqual(subsets, rights)
        self.assertTrue(any(fen.split()[3] != "-" for fen in run_soak.strict_positions()))


class Rules(unittest.TestCase):
    """The referee's own move generator against published perft counts, and its reading of
    moves and thinking lines."""

    PERFT = [
        ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902),
        ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2,
         2039),
        ("position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238),
        ("position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3,
         9467),
        ("position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486),
    ]

    def test_perft(self):
        for name, fen, depth, nodes in self.PERFT:
            with self.subTest(name):
                self.assertEqual(chess_rules.perft(chess_rules.Board(fen), depth), nodes)

    def test_reading(self):
        board = chess_rules.Board(CASTLE_BOTH)
        ep = chess_rules.Board(EN_PASSANT)
        promotion = chess_rules.Board("3r4/2P4k/8/8/8/8/8/K7 w - - 0 1")
        cases = [
            # line, board, kind, value, faults expected
            ("move e1g1", board, "move", "e1g1", False),
            ("move O-O-O", board, "move", "e1c1", False),
            ("move 0-0", board, "move", None, True),
            ("move  e1-g1 ", board, "move", None, True),
            ("move e5f6", ep, "move", "e5f6", False),
            ("move exf6", ep, "move", "e5f6", False),
            ("move c7d8n", promotion, "move", "c7d8n", False),
            ("move cxd8=Q+", promotion, "move", "c7d8q", False),
            ("move c7d8N", promotion, "move", None, True),
            ("Illegal move: e2e5", board, "illegal", "e2e5", False),
            ("Illegal move (in check): e2e5", board, "illegal", "e2e5", False),
            ("ERROR: illegal move 'e5-f6'", board, "error", None, True),
            ("Error (unknown command): foo", board, "error", "foo", False),
            ("offer draw", board, "draw", None, False),
            ("draw offer declined!", board, "draw", None, True),
            ("1/2-1/2 {Draw by repetition}", board, "result", "1/2-1/2 {Draw by repetition}",
             False),
            ("Black to move", board, "result", "0-1 {Black mates}", False),
            ("> feature done=0", board, "other", "> feature done=0", True),
            (" 5  34  120  5000  e1g1 e8c8 a1d1", board, "thinking", None, False),
            ("5 34 120 5000 e1g1 e8c8 a1d1 !", board, "thinking", None, False),
            ("5 34 120 5000 e1g1 e8c8?", board, "thinking", None, False),
            ("5 34 120 5000 O-O O-O-O Rad1", board, "thinking", None, False),
            ("5 34 120 5000 7\t12\te1g1 e8c8", board, "thinking", None, False),
            ("5 34 120 5000 e1g1  e8c8", board, "thinking", None, True),
            ("5 34 120 5000 e1g1 e8c8  2", board, "thinking", None, True),
            ("5 34 120 5000 e1g1 . e8c8", board, "thinking", None, True),
            ("5 34 120 5000 e1g1 e1c1", board, "thinking", None, True),
            ("1 -378 0 6 d8d4 c7c8", promotion, "thinking", None, True),
            ("Choosing default ttMove 1", board, "other", "Choosing default ttMove 1", False),
        ]
        for line, position, kind, value, faulty in cases:
            with self.subTest(line):
                line = line.replace("\\t", "\t")
                got_kind, got_value, faults = xboard_reader.read_line(line, position)
                self.assertEqual(got_kind, kind)
                if kind != "thinking":
                    self.assertEqual(got_value, value)
                self.assertEqual(bool(faults), faulty, faults)


if __name__ == "__main__":
    if not run_soak.find_stockfish(None):
        print("SKIPPED: the soak referee needs Stockfish (Debian package stockfish)")
        sys.exit(run_soak.SKIP_STATUS)
    unittest.main()
