#!/usr/bin/env python3
"""Checks of the transcript harness itself: a harness that passes everything would hide every
protocol fault, so it is run against a stand-in engine whose output is known."""

import os
import shutil
import stat
import sys
import tempfile
import textwrap
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_transcripts as rt  # noqa: E402


class Escapes(unittest.TestCase):
    def test_escapes_and_repeats(self):
        self.assertEqual(rt.decode_escapes(r"a\rb\tc\\d\x41\0", False), "a\rb\tc\\dA\0")
        self.assertEqual(rt.decode_escapes("{3*ab}x", True), "abababx")
        self.assertEqual(rt.decode_escapes("{3*ab}", False), "{3*ab}")

    def test_unknown_escape_is_an_error(self):
        with self.assertRaises(rt.CaseError):
            rt.decode_escapes(r"\q", False)


class Wildcard(unittest.TestCase):
    def test_matches_within_one_line_only(self):
        pattern = rt.expected_pattern(["time {*} s", "end"])
        self.assertTrue(pattern.fullmatch("time 0.25 s\nend\n"))
        self.assertTrue(pattern.fullmatch("time  s\nend\n"))
        self.assertFalse(pattern.fullmatch("time 1\nextra s\nend\n"))

    def test_skip_matches_any_number_of_whole_lines(self):
        pattern = rt.expected_pattern(["start", rt.SKIP, "move {*}", "end"])
        self.assertTrue(pattern.fullmatch("start\nmove e2e4\nend\n"))
        self.assertTrue(pattern.fullmatch("start\n1 2\n3 4\nmove e2e4\nend\n"))
        self.assertFalse(pattern.fullmatch("start\nmove e2e4\nend\nextra\n"))
        self.assertFalse(pattern.fullmatch("begin\nmove e2e4\nend\n"))

    def test_everything_else_is_literal(self):
        pattern = rt.expected_pattern(["a.b (c)", "move  e7-e5 "])
        self.assertTrue(pattern.fullmatch("a.b (c)\nmove  e7-e5 \n"))
        self.assertFalse(pattern.fullmatch("axb (c)\nmove  e7-e5 \n"))
        self.assertFalse(pattern.fullmatch("a.b (c)\nmove  e7-e5\n"))


class Runs(unittest.TestCase):
    """Runs cases against a shell script that echoes its input and arguments."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="zorvani-harness-")
        self.engine = os.path.join(self.directory, "engine.sh")
        with open(self.engine, "w") as f:
            f.write("#!/bin/sh\necho \"args:$*\"\n[ -f random.tab ] && wc -c < random.tab\n"
                    "cat\necho\n")
        os.chmod(self.engine, stat.S_IRWXU)

    def tearDown(self):
        shutil.rmtree(self.directory, ignore_errors=True)

    def cases(self, text):
        path = os.path.join(self.directory, "cases.txt")
        with open(path, "w") as f:
            f.write(textwrap.dedent(text))
        return rt.parse_file(path)

    def test_passing_case(self):
        (case,) = self.cases("""\
            case: echo
            args: -hash-3
            random.tab: fixture
            in: e2e4\\r
            in-noeol: {2*ab}
            out: args:-hash-3
            out: 14800
            out: e2e4\\r
            out: abab
            """)
        self.assertEqual(rt.run_case(case, self.engine, False), [])

    def test_detects_wrong_output_and_status(self):
        (case,) = self.cases("""\
            case: wrong
            exit: 3
            in: x
            out: args:
            out: y
            """)
        problems = rt.run_case(case, self.engine, False)
        self.assertEqual(len(problems), 2)
        self.assertIn("output differs", problems[0])
        self.assertIn("exit status 0, expected 3", problems[1])

    def test_trailing_blank_matters(self):
        (case,) = self.cases("case: blank\nin-noeol: a \nout: args:\nout: a\n")
        self.assertNotEqual(rt.run_case(case, self.engine, False), [])

    def test_timed_input_waits_and_sends_in_order(self):
        (case,) = self.cases("""\
            case: timed
            in: one
            wait-for: o{*}
            in-after: 0.2 two
            ends-within: 2
            out: args:
            out-skip
            out: two
            out:
            """)
        self.assertTrue(case.timed)
        self.assertEqual(rt.run_case(case, self.engine, False), [])

    def test_missing_output_line_and_slow_end_are_reported(self):
        (case,) = self.cases("""\
            case: never
            timeout: 1
            in: one
            wait-for: nothing like this
            out: args:
            out: one
            """)
        problems = rt.run_case(case, self.engine, False)
        self.assertIn("no output line 'nothing like this'", problems[0])
        slow = os.path.join(self.directory, "slow.sh")
        with open(slow, "w") as f:
            f.write("#!/bin/sh\ncat\nsleep 1\n")
        os.chmod(slow, stat.S_IRWXU)
        (case,) = self.cases("case: slow\nin-after: 0 x\nends-within: 0.3\nout: x\n")
        problems = rt.run_case(case, slow, False)
        self.assertEqual(len(problems), 1)
        self.assertIn("expected within 0.3 s", problems[0])

    def test_bad_keyword_is_reported_with_its_line(self):
        with self.assertRaisesRegex(rt.CaseError, ":2:"):
            self.cases("case: x\nbogus: 1\n")


if __name__ == "__main__":
    unittest.main()
