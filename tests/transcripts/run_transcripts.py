#!/usr/bin/env python3
"""Protocol transcripts: runs the real engine binary on scripted standard input, in a fresh
temporary directory, and compares its standard output byte for byte with the expected text.

A case file holds one or more cases. Every line starts with a keyword; blank lines and lines
starting with '#' are ignored.

    case: <name>              starts a case
    args: -hash-3 -hash-6     command-line arguments (optional)
    random.tab: fixture       start with fixtures/fixed-random.tab as random.tab; "empty" starts
                              with an empty file; "none" (the default) without one
    exit: 0                   expected exit status (default 0; "any" skips the check)
    timeout: 30               seconds before the run counts as hung (default 30)
    in: <text>                one input line; a newline is added
    in-noeol: <text>          input without a newline (input ending in the middle of a line)
    out: <text>               one line of expected output; a newline is added
    out-banner                the start-up text up to the first prompt (banner and notice)
    out-table-settings: 19    the 22 lines "new" prints about the transposition table, for a
                              table of 2^19 entries

Input during a search needs timing; a case with any of these keywords sends its input line by
line as the schedule says (and closes the input after its last line), instead of all at once:

    in-after: 0.5 ?           waits 0.5 s after the line before was sent, then sends "?"
    wait-for: move {*}        waits until the engine has printed a line that matches (wildcards
                              as in out:) since the last input line was sent, then goes on with
                              the input (a case fails when the line never comes)
    ends-within: 1            the engine must exit within 1 s after the last input line was sent

In expected output, a line "out-skip" matches any number of whole lines, none included (for a
search of which only the end matters).

One blank after the colon is dropped; everything after it is literal, trailing blanks included.
In and out texts understand the escapes \\r, \\t, \\0, \\xHH and \\\\, and {N*X} for X repeated
N times (for over-long lines). In expected output {*} matches any run of
characters other than a newline; keep it for fields that change from run to run (elapsed
times, node rates).

The order of in and out lines only serves the reader: untimed input is sent as a whole and the
output compared as a whole.

Usage: run_transcripts.py --binary build/zorvani [--case NAME] [--show] FILE...
--show prints what the engine wrote, in out: lines, to help write a new case.
"""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE_RANDOM_TAB = os.path.join(HERE, "fixtures", "fixed-random.tab")

BANNER_LINES = [
    "",
    "Zorvani chess engine v1.7wb XR",
    "------------------------------",
    "Written by Kelvorn, for Winboard and xboard",
    "",
    "--------",
    "",
    "This version of Zorvani is Winboard only!.",
    "",
    "It must be loaded into a Winboard compatible",
    "",
    "chess gui interface.",
    "",
    "Type 'quit' or 'exit' to terminate",
    "",
    "",
]

WILDCARD = "{*}"
SKIP = "\0skip\0"  # an expected line standing for any number of lines


def table_settings_lines(bits):
    entries = 2 ** bits
    return [
        "Choosing default transpo 1",
        "Choosing default ref 1",
        "Choosing default nrTtBits %d" % bits,
        "Choosing default twoLevelTable 1",
        "Choosing default ttValue 1",
        "Choosing default ttMove 1",
        "Choosing default timeStamp 1",
        "Choosing default useFlag 1",
        "",
        "Settings",
        "--------",
        "Refutation table   : True",
        "Transposition table: True",
        "",
        "Clearing entries with age 361 ply",
        "Keepmethod   : New",
        "TwoLevelTable: True",
        "UseTtValue   : True",
        "UseTtMove    : True",
        "useFlag      : True",
        "timeStamp    : True",
        "Initializing transposition table (%d entries * 20) --> %d bytes" % (entries, entries * 20),
    ]


class CaseError(Exception):
    pass


class Case:
    def __init__(self, name, path, line_number):
        self.name = name
        self.path = path
        self.line_number = line_number
        self.args = []
        self.random_tab = "none"
        self.exit_status = 0
        self.timeout = 30.0
        self.stdin = []  # texts
        self.stdout = []  # expected output lines (text with wildcards, no newline)
        # Timed input: (kind, value, text) with kind "send" (value: seconds to wait first) or
        # "wait" (value: the pattern of an output line); empty when the input goes at once.
        self.schedule = []
        self.timed = False
        self.ends_within = None


def decode_escapes(text, allow_repeat):
    """Turns the escapes of a case line into the characters they stand for."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            e = text[i + 1]
            if e == "r":
                out.append("\r")
            elif e == "t":
                out.append("\t")
            elif e == "0":
                out.append("\0")
            elif e == "\\":
                out.append("\\")
            elif e == "x" and re.fullmatch(r"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            else:
                raise CaseError("unknown escape \\%s" % e)
            i += 2
            continue
        if allow_repeat and c == "{":
            m = re.match(r"\{(\d+)\*([^}]+)\}", text[i:])
            if m:
                out.append(decode_escapes(m.group(2), False) * int(m.group(1)))
                i += m.end()
                continue
        out.append(c)
        i += 1
    return "".join(out)


def parse_file(path):
    cases = []
    current = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = raw
        if line.strip() == "" or line.startswith("#"):
            continue
        if line in ("out-banner", "out-skip"):
            keyword, value = line, ""
        else:
            m = re.match(r"([a-z.-]+):( ?)(.*)$", line, re.S)
            if not m:
                raise CaseError("%s:%d: no keyword: %r" % (path, number, line))
            keyword, value = m.group(1), m.group(3)
        if keyword == "case":
            current = Case(value.strip(), path, number)
            cases.append(current)
            continue
        if current is None:
            raise CaseError("%s:%d: %s before the first case:" % (path, number, keyword))
        try:
            if keyword == "args":
                current.args = value.split()
            elif keyword == "random.tab":
                if value.strip() not in ("fixture", "empty", "none"):
                    raise CaseError("random.tab must be fixture, empty or none")
                current.random_tab = value.strip()
            elif keyword == "exit":
                current.exit_status = None if value.strip() == "any" else int(value)
            elif keyword == "timeout":
                current.timeout = float(value)
            elif keyword == "in":
                current.stdin.append(decode_escapes(value, True) + "\n")
                current.schedule.append(("send", 0.0, current.stdin[-1]))
            elif keyword == "in-noeol":
                current.stdin.append(decode_escapes(value, True))
                current.schedule.append(("send", 0.0, current.stdin[-1]))
            elif keyword == "in-after":
                m = re.match(r"(\d+(?:\.\d*)?) (.*)$", value, re.S)
                if not m:
                    raise CaseError("in-after needs seconds, a blank and the line")
                current.stdin.append(decode_escapes(m.group(2), True) + "\n")
                current.schedule.append(("send", float(m.group(1)), current.stdin[-1]))
                current.timed = True
            elif keyword == "wait-for":
                current.schedule.append(("wait", expected_line_pattern(decode_escapes(value, True)), value))
                current.timed = True
            elif keyword == "ends-within":
                current.ends_within = float(value)
                current.timed = True
            elif keyword == "out-skip":
                current.stdout.append(SKIP)
            elif keyword == "out":
                current.stdout.append(decode_escapes(value, True))
            elif keyword == "out-banner":
                current.stdout.extend(BANNER_LINES)
            elif keyword == "out-table-settings":
                current.stdout.extend(table_settings_lines(int(value)))
            else:
                raise CaseError("unknown keyword %r" % keyword)
        except (CaseError, ValueError) as error:
            raise CaseError("%s:%d: %s" % (path, number, error))
    return cases


def expected_pattern(lines):
    pieces = []
    for line in lines:
        if line == SKIP:
            pieces.append("(?:[^\n]*\n)*?")
        else:
            pieces.append("[^\n]*".join(re.escape(part) for part in (line + "\n").split(WILDCARD)))
    return re.compile("".join(pieces), re.S)


def expected_line_pattern(line):
    """One expected line (wildcards allowed) as a pattern over a single output line."""
    return re.compile("[^\n]*".join(re.escape(part) for part in line.split(WILDCARD)))


def aligned_expectation(expected, actual):
    """The expected lines with each wildcard line replaced by the actual line it matches, looking
    a little ahead of the last line that agreed, so the diff shows only real differences."""
    actual_lines = actual.split("\n")
    shown = []
    position = 0
    for line in expected:
        window = range(position, min(position + 60, len(actual_lines)))
        if line == SKIP:
            shown.append("...")
            continue
        if WILDCARD in line:
            pattern = expected_pattern([line])
            for k in window:
                if pattern.fullmatch(actual_lines[k] + "\n"):
                    line = actual_lines[k]
                    position = k + 1
                    break
        else:
            for k in window:
                if actual_lines[k] == line:
                    position = k + 1
                    break
        shown.append(line)
    return shown


def show_line(text):
    """The case-file form of one output line (escapes for what an editor would hide)."""
    text = text.replace("\\", "\\\\").replace("\r", "\\r").replace("\t", "\\t").replace("\0", "\\0")
    return re.sub(r"[\x01-\x08\x0b-\x1f\x7f-\xff]", lambda m: "\\x%02x" % ord(m.group()), text)


class TimedRun:
    """The engine run on scheduled input: lines sent after pauses or once an output line has
    appeared, the output collected as it comes."""

    def __init__(self, case, binary, directory):
        self.output = bytearray()
        self.lock = threading.Condition()
        self.process = subprocess.Popen([binary] + case.args, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=directory)
        self.errors = bytearray()
        self.sent_at = 0  # where the output stood when the last line was sent
        self.readers = [threading.Thread(target=self.collect, args=(self.process.stdout, self.output)),
                        threading.Thread(target=self.collect, args=(self.process.stderr, self.errors))]
        for reader in self.readers:
            reader.start()

    def collect(self, stream, sink):
        while True:
            chunk = stream.read1(65536)
            if not chunk:
                break
            with self.lock:
                sink.extend(chunk)
                self.lock.notify_all()
        with self.lock:
            self.lock.notify_all()

    def wait_for_line(self, pattern, deadline):
        with self.lock:
            while True:
                start = self.output.rfind(b"\n", 0, self.sent_at) + 1
                lines = self.output[start:].decode("latin-1").split("\n")
                if any(pattern.fullmatch(line) for line in lines[:-1]):
                    return True
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.process.poll() is not None and not any(r.is_alive() for r in self.readers):
                    return False
                self.lock.wait(min(remaining, 0.05))

    def send(self, text):
        with self.lock:
            self.sent_at = len(self.output)
        try:
            self.process.stdin.write(text.encode("latin-1"))
            self.process.stdin.flush()
            return True
        except (BrokenPipeError, ValueError):
            return False


def run_timed(case, binary, directory):
    """Returns (status or None when hung, stdout, stderr, problems)."""
    run = TimedRun(case, binary, directory)
    deadline = time.monotonic() + case.timeout
    problems = []
    for kind, value, text in case.schedule:
        if kind == "send":
            if value > 0:
                time.sleep(value)
            if not run.send(text):
                problems.append("the engine had ended before the input %r" % text)
                break
        elif not run.wait_for_line(value, deadline):
            problems.append("no output line %r" % text)
            break
    last_sent = time.monotonic()
    try:
        run.process.stdin.close()
    except BrokenPipeError:
        pass
    try:
        status = run.process.wait(timeout=max(0.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        run.process.kill()
        run.process.wait()
        status = None
    ended = time.monotonic()
    for reader in run.readers:
        reader.join()
    run.process.stdout.close()
    run.process.stderr.close()
    if status is not None and case.ends_within is not None and ended - last_sent > case.ends_within:
        problems.append("ended %.2f s after the last input, expected within %g s"
                        % (ended - last_sent, case.ends_within))
    return status, bytes(run.output), bytes(run.errors), problems


def run_case(case, binary, show):
    directory = tempfile.mkdtemp(prefix="zorvani-transcript-")
    try:
        if case.random_tab == "fixture":
            shutil.copyfile(FIXTURE_RANDOM_TAB, os.path.join(directory, "random.tab"))
        elif case.random_tab == "empty":
            open(os.path.join(directory, "random.tab"), "wb").close()
        problems = []
        if case.timed:
            status, stdout, stderr, problems = run_timed(case, binary, directory)
            if status is None:
                return problems + ["hung: no exit within %g s" % case.timeout]
        else:
            stdin = "".join(case.stdin).encode("latin-1")
            try:
                result = subprocess.run([binary] + case.args, input=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=directory, timeout=case.timeout)
            except subprocess.TimeoutExpired:
                return ["hung: no exit within %g s" % case.timeout]
            status, stdout, stderr = result.returncode, result.stdout, result.stderr
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    actual = stdout.decode("latin-1")
    if show:
        lines = actual.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        print("case: %s" % case.name)
        for line in lines:
            print("out: " + show_line(line) if line else "out:")
    if not expected_pattern(case.stdout).fullmatch(actual):
        expected_lines = [show_line(line) + "$" for line in aligned_expectation(case.stdout, actual)]
        actual_lines = [show_line(line) + "$" for line in actual.split("\n")]
        if actual.endswith("\n"):
            actual_lines.pop()
        else:
            actual_lines[-1] = actual_lines[-1][:-1] + "  (no newline at the end)"
        diff = difflib.unified_diff(expected_lines, actual_lines, "expected", "actual", lineterm="", n=3)
        problems.append("output differs (lines end at $; {*} is a wildcard):\n" + "\n".join(diff))
    if case.exit_status is not None and status != case.exit_status:
        problems.append("exit status %d, expected %d" % (status, case.exit_status))
    if stderr:
        problems.append("standard error:\n" + stderr.decode("latin-1"))
    return problems


def main():
    parser = argparse.ArgumentParser(description="Runs protocol transcripts against the engine.")
    parser.add_argument("--binary", required=True)
    parser.add_argument("--case", help="run only the case with this name")
    parser.add_argument("--show", action="store_true", help="print the actual output")
    parser.add_argument("files", nargs="+")
    options = parser.parse_args()

    failures = 0
    count = 0
    for path in options.files:
        try:
            cases = parse_file(path)
        except CaseError as error:
            print("bad case file: %s" % error)
            return 2
        for case in cases:
            if options.case and case.name != options.case:
                continue
            count += 1
            problems = run_case(case, os.path.abspath(options.binary), options.show)
            where = "%s:%d" % (os.path.basename(case.path), case.line_number)
            if problems:
                failures += 1
                print("FAIL %s (%s)" % (case.name, where))
                for problem in problems:
                    print(problem)
            else:
                print("ok   %s (%s)" % (case.name, where))
    if count == 0:
        print("no case ran")
        return 2
    print("%d of %d cases passed" % (count - failures, count))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
