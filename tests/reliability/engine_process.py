"""Running the real engine binary for the reliability tests: in a fresh temporary directory,
with the whole input at once (run_engine) or as a live conversation (Conversation).

The binary comes from the environment variable ZORVANI_BINARY (CTest sets it), the source tree
from ZORVANI_SOURCE_DIR or this file's place in it.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("ZORVANI_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
FIXTURE_RANDOM_TAB = os.path.join(SOURCE_DIR, "tests", "transcripts", "fixtures", "fixed-random.tab")
RANDOM_TAB_SIZE = 14800
READING_MESSAGE = "\nReading random values from 'random.tab'\n"
COUNTERS = "Allocated move lists: 0\nAllocated path moves: 0\n"


def engine_binary():
    binary = os.environ.get("ZORVANI_BINARY")
    if not binary:
        raise unittest.SkipTest("ZORVANI_BINARY is not set (CTest sets it)")
    return os.path.abspath(binary)


class TempDirectory:
    """A fresh directory that is removed again, even when a test made it read-only."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="zorvani-reliability-")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for top, dirs, files in os.walk(self.path):
            os.chmod(top, 0o755)
            for name in dirs:
                os.chmod(os.path.join(top, name), 0o755)
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)


def run_engine(stdin, cwd, args=(), timeout=120, user=None):
    """Runs the engine on the whole input; returns (exit status, stdout text, stderr text).
    With user (a "uid:gid" pair) it runs as that user through setpriv."""
    command = [engine_binary()] + list(args)
    if user is not None:
        uid, gid = user.split(":")
        command = ["setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups"] + command
    if isinstance(stdin, str):
        stdin = stdin.encode("latin-1")
    result = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            cwd=cwd, timeout=timeout)
    return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")


def read_constant(header, name):
    """The value of a `constexpr <type> Name = ...;` in a source header (plain numbers and
    differences of constants of the same header)."""
    with open(os.path.join(SOURCE_DIR, "src", header)) as f:
        text = f.read()
    m = re.search(r"constexpr\s+[\w:]+\s+%s\s*=\s*([^;]+);" % name, text)
    if not m:
        raise AssertionError("no constant %s in %s" % (name, header))
    expression = m.group(1).strip()
    parts = [p.strip() for p in expression.split("-")]
    values = [int(p) if p.isdigit() else read_constant(header, p) for p in parts]
    return values[0] - sum(values[1:])


class Conversation:
    """A live engine process: write lines, read its output up to an expected text, signal it.
    stdout is read without blocking, so a long answer never fills the pipe."""

    def __init__(self, cwd, args=(), env=None):
        self.process = subprocess.Popen([engine_binary()] + list(args), cwd=cwd, env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.output = b""
        self.read_position = 0

    def send(self, text):
        self.process.stdin.write(text.encode("latin-1"))
        self.process.stdin.flush()

    def _read_some(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        ready, _, _ = select.select([self.process.stdout], [], [], remaining)
        if not ready:
            return False
        chunk = os.read(self.process.stdout.fileno(), 65536)
        if not chunk:
            return False
        self.output += chunk
        return True

    def wait_for(self, pattern, timeout=60):
        """Reads until the output after the last match contains the regular expression; returns
        the text read since then, up to and including the match."""
        regex = re.compile(pattern.encode("latin-1"), re.M)
        deadline = time.monotonic() + timeout
        while True:
            m = regex.search(self.output, self.read_position)
            if m:
                text = self.output[self.read_position:m.end()].decode("latin-1")
                self.read_position = m.end()
                return text
            if not self._read_some(deadline):
                tail = self.output[-400:].decode("latin-1")
                raise AssertionError("no %r from the engine within %g s; last output:\n%s"
                                     % (pattern, timeout, tail))

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)

    def rss_kilobytes(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS for the engine")

    def finish(self, timeout=60):
        """Closes the input and returns (exit status, the rest of the output, stderr)."""
        self.process.stdin.close()
        deadline = time.monotonic() + timeout
        while self._read_some(deadline):
            pass
        status = self.process.wait(timeout=max(1, deadline - time.monotonic()))
        rest = self.output[self.read_position:].decode("latin-1")
        self.read_position = len(self.output)
        return status, rest, self.process.stderr.read().decode("latin-1")

    def kill(self):
        """Ends the process if it still runs and closes its pipes (a test's cleanup)."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if not stream.closed:
                stream.close()
