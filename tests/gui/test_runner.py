#!/usr/bin/env python3
"""Checks the GUI match's own machinery without xboard: the judge must catch each kind of fault
in a recorded match, and the engine wrapper must record each way an engine can end.

A judge that passes everything would make the GUI match worthless, so every fault it promises
to catch is planted once in an otherwise clean recording of a short game."""

import copy
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, HERE)
import run_match  # noqa: E402

# A short game as xboard's debug log shows it: Zorvani (first) has White, castles king-side,
# then Fairy-Max (second) resigns.
CLEAN_DEBUG = [
    'StartChildProcess (dir="/z") zorvani',
    "100 >first : xboard",
    "protover 2",
    "150 <first : feature done=1",
    "200 >first : new",
    "random",
    "300 >first : time 6000",
    "300 >first : otim 6000",
    "300 >first : go",
    "900 <first :  1       20  0  30  e2-e4                                          1",
    "900 <first : move  e2-e4 ",
    "901 >second: e2e4",
    "1500 <second: move e7e5",
    "1501 >first : e7e5",
    "2000 <first : move  g1-f3 ",
    "2001 >second: g1f3",
    "2500 <second: move b8c6",
    "2501 >first : b8c6",
    "3000 <first : move  f1-c4 ",
    "3001 >second: f1c4",
    "3500 <second: move g8f6",
    "3501 >first : g8f6",
    "4000 <first : move   0-0  ",
    "4001 >second: e1g1",
    "4500 <second: resign",
    "GameEnds(26, Black resigns, 5)",
    "4501 >first : result 1-0 {Black resigns}",
    "4501 >second: result 1-0 {Black resigns}",
    "4502 >first : quit",
]

CLEAN_PGN = textwrap.dedent("""\
    [Event "Computer Chess Game"]
    [Round "1"]
    [White "Zorvani 1.7wb XR by Kelvorn"]
    [Black "Fairy-Max 5.0b"]
    [Result "1-0"]

    1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. O-O
    {Black resigns} 1-0
    """)

CLEAN_ZORVANI = {"name": "zorvani", "launch": 1, "state": "ended", "quit_mode": "eof",
                 "exit_status": 0, "exit_signal": None, "ended_before_goodbye": False,
                 "quit_received": 4.5, "last_line": "Allocated path moves: 0"}
CLEAN_ZORVANI_OUTPUT = "move  e2-e4 \nAllocated move lists: 0\nAllocated path moves: 0\n"
CLEAN_OPPONENT = {"name": "opponent", "launch": 1, "state": "ended", "quit_mode": "forward",
                  "exit_status": 0, "exit_signal": None, "ended_before_goodbye": False,
                  "quit_received": 4.6, "last_line": "pong 2"}


def replace_line(old, new):
    def change(case):
        case["debug"] = [new if line == old else line for line in case["debug"]]
    return change


def set_record(which, **fields):
    def change(case):
        case[which].update(fields)
    return change


def set_pgn(old, new):
    def change(case):
        case["pgn"] = case["pgn"].replace(old, new)
    return change


# (name, change to the clean recording, text a failure must contain or None for a pass)
CASES = [
    ("clean game passes", lambda case: None, None),
    ("castling sent as the wrong king move",
     replace_line("4001 >second: e1g1", "4001 >second: e1c1"), "xboard played e1c1"),
    ("promotion piece changed by the GUI", lambda case: (
        replace_line("4000 <first : move   0-0  ", "4000 <first : move  e7-e8n")(case),
        replace_line("4001 >second: e1g1", "4001 >second: e7e8q")(case)),
     "xboard played e7e8q"),
    ("move never passed on", replace_line("4001 >second: e1g1", "4001 >second: force"),
     "was not played"),
    ("xboard rejects a move",
     replace_line("GameEnds(26, Black resigns, 5)", "Illegal move \"0-0\" from first"),
     "xboard says"),
    ("engine claims an illegal move",
     replace_line("1500 <second: move e7e5", "1500 <second: Illegal move: e2e4"), "claims"),
    ("Zorvani refuses a command",
     replace_line("1501 >first : e7e5", "1501 >first : e7e5\n1502 <first : Error (unknown "
                  "command): remove"), "refuses"),
    ("Zorvani refuses a set-up position",
     replace_line("1501 >first : e7e5", "1501 >first : e7e5\n1502 <first : tellusererror "
                  "Illegal position"), "refuses"),
    ("table-move diagnostic is only noted",
     replace_line("1501 >first : e7e5", "1501 >first : e7e5\n1502 <first : [Zorvani] Illegal "
                  "move  a1-a8 "), None),
    ("Zorvani loses on time", lambda case: (
        set_pgn("{Black resigns} 1-0", "{Black wins on time} 0-1")(case),
        set_pgn('[Result "1-0"]', '[Result "0-1"]')(case)),
     "Zorvani lost on time"),
    ("a think of more than an eighth of the clock", lambda case: (
        replace_line("300 >first : time 6000", "300 >first : time 100")(case),
        replace_line("900 <first : move  e2-e4 ", "1300 <first : move  e2-e4 ")(case)),
     "more than an eighth"),
    ("forfeit", set_pgn("{Black resigns} 1-0", "{False illegal-move claim} 1-0"),
     "did not end by a chess result"),
    ("illegal in the PGN", set_pgn("4. O-O", "4. O-O {illegal move}"), "the PGN says"),
    ("unfinished game", set_pgn("{Black resigns} 1-0", "{xboard exit} *"),
     "did not end by a chess result"),
    ("Zorvani crashes", set_record("zorvani", exit_status=None, exit_signal="SIGSEGV",
                                   ended_before_goodbye=True), "killed by SIGSEGV"),
    ("Zorvani exits with a fatal status", set_record("zorvani", exit_status=1), "exit status 1"),
    ("Zorvani wrapper killed", set_record("zorvani", state="running"), "state 'running'"),
    ("Zorvani hangs after quit", set_record("zorvani", hung_after_quit=True), "still running"),
    ("Zorvani leaks move lists",
     lambda case: case.update(zorvani_output="Allocated move lists: 3\nAllocated path moves: 0\n"),
     "Allocated move lists: 3"),
    ("Zorvani's counters missing", lambda case: case.update(zorvani_output="bye\n"),
     "no allocation counters"),
    ("Zorvani resigns and exits", lambda case: (
        case["zorvani"].update(ended_before_goodbye=True),
        case.update(zorvani_output="resign\nAllocated move lists: 0\nAllocated path moves: 0\n")),
     None),
    ("opponent crash voids an unfinished game", lambda case: (
        case["opponent"].update(exit_signal="SIGSEGV", exit_status=None,
                                ended_before_goodbye=True),
        set_pgn("{Black resigns} 1-0", "{xboard exit} *")(case)),
     "no valid game"),
]


def judge_recording(case, directory, uci=False, zorvani_starts_black=False):
    """Writes a recorded match of one game (debug log, PGN, wrapper records) and judges it."""
    instance = run_match.Instance(1, 1, zorvani_starts_black, directory)
    instance.outcome = "completed"
    os.makedirs(instance.logs)
    with open(instance.debug, "w") as f:
        f.write("\n".join(case["debug"]) + "\n")
    with open(instance.pgn, "w") as f:
        f.write(case["pgn"])
    records = [("zorvani", case["zorvani"], case["zorvani_output"]),
               ("opponent", case["opponent"], "")]
    if "polyglot" in case:
        records.append(("polyglot", case["polyglot"], ""))
    for name, record, output in records:
        base = os.path.join(instance.logs, f"{name}-1")
        with open(base + ".status.json", "w") as f:
            json.dump(record, f)
        with open(base + ".out.log", "w") as f:
            f.write(output)
    args = types.SimpleNamespace(plain_engine=False, uci=uci)
    return run_match.judge([instance], args)


class JudgeCatchesFaults(unittest.TestCase):
    def judge(self, case, directory):
        return judge_recording(case, directory)

    def test_each_fault_is_caught(self):
        for name, change, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                case = {"debug": list(CLEAN_DEBUG), "pgn": CLEAN_PGN,
                        "zorvani": copy.deepcopy(CLEAN_ZORVANI),
                        "opponent": copy.deepcopy(CLEAN_OPPONENT),
                        "zorvani_output": CLEAN_ZORVANI_OUTPUT}
                change(case)
                case["debug"] = "\n".join(case["debug"]).split("\n")
                failures, _, rows = self.judge(case, directory)
                if expected is None:
                    self.assertEqual(failures, [])
                else:
                    self.assertTrue(any(expected in f for f in failures),
                                    f"no failure mentions {expected!r}: {failures}")

    def test_opponent_losing_on_time_voids_the_game(self):
        with tempfile.TemporaryDirectory() as directory:
            case = {"debug": CLEAN_DEBUG,
                    "pgn": CLEAN_PGN.replace("{Black resigns}", "{White wins on time}"),
                    "zorvani": dict(CLEAN_ZORVANI), "opponent": dict(CLEAN_OPPONENT),
                    "zorvani_output": CLEAN_ZORVANI_OUTPUT}
            failures, warnings, rows = self.judge(case, directory)
        # Its only game spoilt, the match has nothing left to judge; no fault is Zorvani's.
        self.assertEqual(len(failures), 1)
        self.assertIn("no valid game", failures[0])
        self.assertEqual(rows[0]["void"], "opponent lost on time")

    def test_clean_game_is_scored_and_its_castling_seen(self):
        with tempfile.TemporaryDirectory() as directory:
            case = {"debug": CLEAN_DEBUG, "pgn": CLEAN_PGN, "zorvani": dict(CLEAN_ZORVANI),
                    "opponent": dict(CLEAN_OPPONENT), "zorvani_output": CLEAN_ZORVANI_OUTPUT}
            _, _, rows = self.judge(case, directory)
        self.assertEqual(len(rows), 1)
        self.assertEqual((rows[0]["zorvani"], rows[0]["points"]), ("White", 1.0))
        self.assertEqual(rows[0]["special"], ["Zorvani O-O"])
        # Each think beside the clock xboard gave before it: "go" at 300 ms, the move at 900.
        self.assertEqual(rows[0]["thinks"][0], (600, 6000))


# A game from a loaded position with Black to move, as xboard sets it up for an engine without
# setboard (a dummy move, then the edit block): Zorvani, Black, castles long; Fairy-Max castles
# short and resigns.
POSITION_DEBUG = [
    "100 >first : xboard", "100 >first : protover 2", "150 <first : feature done=1",
    "200 >first : new", "200 >first : force", "200 >first : a2a3", "200 >first : edit",
    "200 >first : #", "200 >first : Ra1", "200 >first : Ke1", "200 >first : Rh1",
    "200 >first : Pd4", "200 >first : c", "200 >first : Ra8", "200 >first : Ke8",
    "200 >first : Rh8", "200 >first : Pd5", "200 >first : .",
    "300 >first : time 6000", "300 >first : otim 6000", "300 >first : go",
    "900 <first : move  0-0-0 ", "901 >second: e8c8",
    "1500 <second: move e1g1", "1501 >first : e1g1",
    "2000 <first : move  d8-d6 ", "2001 >second: d8d6",
    "2500 <second: resign",
    "2501 >first : result 0-1 {White resigns}", "2501 >second: result 0-1 {White resigns}",
    "2502 >first : quit",
]
POSITION_PGN = CLEAN_PGN.replace("Zorvani 1.7wb XR by Kelvorn", "X").replace(
    "Fairy-Max 5.0b", "Zorvani 1.7wb XR by Kelvorn").replace('"X"', '"Fairy-Max 5.0b"').replace(
    '"1-0"', '"0-1"').replace("1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. O-O\n{Black resigns} 1-0",
                              "1... O-O-O 2. O-O Rd6 {White resigns} 0-1")


class JudgeFollowsALoadedPosition(unittest.TestCase):
    def test_edit_block_sets_the_board(self):
        with tempfile.TemporaryDirectory() as directory:
            case = {"debug": POSITION_DEBUG, "pgn": POSITION_PGN, "zorvani": dict(CLEAN_ZORVANI),
                    "opponent": dict(CLEAN_OPPONENT), "zorvani_output": CLEAN_ZORVANI_OUTPUT}
            failures, _, rows = judge_recording(case, directory)
        self.assertEqual(failures, [])
        self.assertEqual((rows[0]["zorvani"], rows[0]["points"]), ("Black", 1.0))
        # The castlings are found on the set-up board, not the start position's.
        self.assertEqual(rows[0]["special"], ["Zorvani O-O-O", "opponent O-O"])


UCI_OUTPUT = ("Zorvani banner before any input\n"
              "id name Zorvani\nid author Kelvorn\n"
              "option name Hash type spin default 16 min 1 max 128\nuciok\nreadyok\n"
              "info string table of 1048576 entries\n"
              "info depth 1 score cp 20 time 0 nodes 30 nps 0 pv e2e4\nbestmove e2e4\n")


class JudgeOfZorvaniThroughPolyglot(unittest.TestCase):
    CASES = [
        ("clean UCI session passes", lambda case: None, None),
        ("a line that is not UCI", lambda case: case.update(
            zorvani_output=UCI_OUTPUT + "Allocated move lists: 0\n"), "not UCI"),
        ("no uciok", lambda case: case.update(
            zorvani_output=UCI_OUTPUT.replace("uciok\n", "")), "no 'uciok'"),
        ("never answers uci", lambda case: case.update(zorvani_output="banner\n"),
         "never answered"),
        ("Zorvani crashes behind polyglot", set_record("zorvani", exit_status=None,
                                                       exit_signal="SIGSEGV"), "SIGSEGV"),
        ("polyglot exits during the game", set_record("polyglot", ended_before_goodbye=True),
         "polyglot launch 1: ended during the game"),
    ]

    def test_each_fault_is_caught(self):
        for name, change, expected in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                polyglot = dict(CLEAN_OPPONENT, name="polyglot")
                case = {"debug": list(CLEAN_DEBUG), "pgn": CLEAN_PGN,
                        "zorvani": dict(CLEAN_ZORVANI, quit_mode="forward"),
                        "opponent": dict(CLEAN_OPPONENT), "polyglot": polyglot,
                        "zorvani_output": UCI_OUTPUT}
                change(case)
                failures, _, _ = judge_recording(case, directory, uci=True)
                if expected is None:
                    self.assertEqual(failures, [])
                else:
                    self.assertTrue(any(expected in f for f in failures),
                                    f"no failure mentions {expected!r}: {failures}")


class SessionReadsThinkingLines(unittest.TestCase):
    def test_readable_and_unreadable_lines(self):
        import run_session
        cases = [   # (line, readable, unreadable)
            ("  9    64  110  1361617 d5-e4 c3-e4", True, False),
            (" 7 16 14 428963 e1-e3 d3-c1!", True, False),
            (" 5 -100003 20 9000 h2-h3 g4-g3", True, False),
            (" 1 Mate-2999  1  3  g2-g4", False, True),
            (" 4  Mate04  1  30  d1-h5", False, True),
            ("14-Mate-3000 100 200 a2-a3", False, True),
            ("                      c2-c4                    7", False, False),
            ("stat01: 120 40000 9 3 30 e2-e4", False, False),
            ("move  e2-e4 ", False, False),
            ("12246331 nodes (int:4467923, leaf:7778408, quies:3225187), 2431275 n/s",
             False, False),
            ("43434497 moves in 1102910 times (39.38)", False, False),
        ]
        events = [(1, 0, "send", "first", "analyze")]
        events += [(k + 2, 0, "recv", "first", line) for k, (line, _, _) in enumerate(cases)]
        readable, unreadable = run_session.thinking_lines(events, 0, len(events))
        self.assertEqual([m.group(0) for m in readable], [c[0] for c in cases if c[1]])
        self.assertEqual(unreadable, [c[0] for c in cases if c[2]])
        self.assertEqual(run_session.first_pv_move(readable[0]), "d5e4")


# A stand-in engine for the wrapper: answers "ping N", and acts on the words below.
FAKE_ENGINE = textwrap.dedent("""\
    import os, signal, sys, time
    mode = sys.argv[1]
    signal.signal(signal.SIGINT, lambda *a: print("interrupted", flush=True))
    if mode == "ignore-end":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    for line in sys.stdin:
        word = line.strip()
        print("got " + word, flush=True)
        if word == "crash":
            os.kill(os.getpid(), signal.SIGSEGV)
        if word == "quit" and mode != "ignore-end":
            print("terminating", flush=True)
            sys.exit(0)
    print("end of input", flush=True)
    if mode == "ignore-end":
        time.sleep(30)
    """)


class WrapperRecordsEachEnd(unittest.TestCase):
    def run_wrapper(self, directory, quit_mode, engine_mode, lines, interrupt=False,
                    ends_itself=False):
        """Sends the lines one by one, each once the engine has echoed the one before (so a
        loaded machine cannot reorder the events), then closes the input, or first waits for
        the engine to end by itself when ENDS_ITSELF."""
        engine = os.path.join(directory, "engine.py")
        with open(engine, "w") as f:
            f.write(FAKE_ENGINE)
        logs = os.path.join(directory, "logs")
        process = subprocess.Popen(
            [sys.executable, run_match.WRAPPER, "--log-dir", logs, "--name", "zorvani",
             "--quit-mode", quit_mode, "--", sys.executable, engine, engine_mode],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        seen = b""

        def wait_for_output(text):
            nonlocal seen
            deadline = time.monotonic() + 20
            while text not in seen and time.monotonic() < deadline:
                ready, _, _ = select.select([process.stdout], [], [], 0.2)
                if ready:
                    chunk = os.read(process.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    seen += chunk
            self.assertIn(text, seen)

        for k, line in enumerate(lines):
            process.stdin.write(line.encode() + b"\n")
            process.stdin.flush()
            if k + 1 < len(lines):
                wait_for_output(b"got " + line.encode())
            if interrupt:
                process.send_signal(signal.SIGINT)
                interrupt = False
                wait_for_output(b"interrupted")
        if ends_itself:
            process.wait(timeout=20)
        output, _ = process.communicate(timeout=20)
        output = seen + output
        with open(os.path.join(logs, "zorvani-1.status.json")) as f:
            record = json.load(f)
        with open(os.path.join(logs, "zorvani-1.out.log")) as f:
            record["logged_output"] = f.read()
        return record, output.decode()

    def test_quit_forwarded(self):
        with tempfile.TemporaryDirectory() as directory:
            record, output = self.run_wrapper(directory, "forward", "normal", ["ping", "quit"])
        self.assertEqual((record["exit_status"], record["ended_before_goodbye"]), (0, False))
        self.assertIn("got quit\nterminating", output)
        self.assertIn("terminating", record["logged_output"])

    def test_quit_becomes_end_of_input(self):
        with tempfile.TemporaryDirectory() as directory:
            record, output = self.run_wrapper(directory, "eof", "normal", ["ping", "quit"])
        self.assertNotIn("got quit", output)
        self.assertIn("end of input", record["logged_output"])
        self.assertEqual((record["exit_status"], record["ended_before_goodbye"]), (0, False))

    def test_crash_during_the_game(self):
        with tempfile.TemporaryDirectory() as directory:
            record, _ = self.run_wrapper(directory, "forward", "normal", ["ping", "crash"],
                                         ends_itself=True)
        self.assertEqual((record["exit_signal"], record["ended_before_goodbye"]),
                         ("SIGSEGV", True))

    def test_hang_after_quit(self):
        with tempfile.TemporaryDirectory() as directory:
            started = time.monotonic()
            record, _ = self.run_wrapper(directory, "forward", "ignore-end", ["quit"])
        self.assertTrue(record.get("hung_after_quit"))
        self.assertLess(time.monotonic() - started, 15)

    def test_interrupt_reaches_the_engine(self):
        with tempfile.TemporaryDirectory() as directory:
            record, output = self.run_wrapper(directory, "forward", "normal", ["ping", "quit"],
                                              interrupt=True)
        self.assertIn("interrupted", output)
        self.assertEqual(record["signals"], {"SIGINT": 1})
        self.assertEqual(record["exit_status"], 0)

    def test_alternate_modes_take_turns(self):
        modes = [run_match_mode(n) for n in (1, 2, 3)]
        self.assertEqual(modes, ["eof", "forward", "eof"])


def run_match_mode(number):
    sys.path.insert(0, HERE)
    import engine_wrapper
    return engine_wrapper.chosen_quit_mode("alternate-eof-first", number)


if __name__ == "__main__":
    unittest.main()
