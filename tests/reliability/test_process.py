#!/usr/bin/env python3
"""The engine as a long-lived process: a thousand games started in one process keep its memory
flat and its output the same; the interrupt signal, which a GUI may send at any time, neither
ends the engine nor disturbs a search or a read; and an output that nobody reads any more ends
the engine in every mode."""

import os
import select
import shutil
import signal
import subprocess
import time
import unittest

from engine_process import (COUNTERS, FIXTURE_RANDOM_TAB, Conversation, TempDirectory,
                            engine_binary)


class LongLivedProcess(unittest.TestCase):
    def setUp(self):
        self.directory = TempDirectory()
        self.addCleanup(self.directory.__exit__)
        shutil.copyfile(FIXTURE_RANDOM_TAB, self.directory.file("random.tab"))

    def converse(self, args=(), env=None):
        conversation = Conversation(self.directory.path, args, env)
        self.addCleanup(conversation.kill)
        return conversation

    def test_a_thousand_new_games_keep_memory_flat(self):
        # The smallest table keeps a leak of it small enough to measure without hurting. A
        # sanitizer build holds freed blocks back in a quarantine of 256 MB, which would swing
        # the figure by more than a leak; a small one keeps it steady (other builds ignore it).
        # The table is not a heap block, so only the few kB a game frees pass the quarantine:
        # it must be small enough to be full long before the measured games.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "quarantine_size_mb=1"]))
        engine = self.converse(["-hash-3"], env)
        engine.send("xboard\nnew\nping 0\n")
        first_game = engine.wait_for(r"^pong 0\n")
        first_game = first_game[first_game.index("Reading random values"):first_game.index("pong")]

        def games(start, count):
            engine.send("".join("new\nping %d\n" % n for n in range(start, start + count)))
            for n in range(start, start + count):
                game = engine.wait_for(r"^pong %d\n" % n)
                self.assertEqual(game[game.index("Reading random values"):game.index("pong")],
                                 first_game, "game %d printed something else" % n)

        # Allocators and the sanitizer's quarantine settle during the first few hundred games;
        # from then on every game must give back what it took.
        games(1, 299)
        settled = engine.rss_kilobytes()
        games(300, 700)
        grown = engine.rss_kilobytes() - settled
        self.assertLess(grown, 4096, "resident memory grew by %d kB over 700 games" % grown)
        status, rest, errors = engine.finish()
        self.assertEqual((status, rest, errors), (0, COUNTERS, ""))

    def test_interrupt_during_a_search_is_ignored(self):
        engine = self.converse()
        engine.send("xboard\nnew\nst 1\ngo\n")
        engine.wait_for(r"^=+\[ [0-9.]+ \]=+\n", timeout=30)
        for _ in range(3):
            engine.interrupt()
            time.sleep(0.01)
        search = engine.wait_for(r"^move .*\n", timeout=120)
        # The search went on after the signals: more iterations, then its statistics.
        self.assertRegex(search, r"=+\[ [0-9.]+ \]=+")
        self.assertRegex(search, r"\d+ nodes \(int:\d+, leaf:\d+, quies:\d+\), \d+ n/s")
        engine.send("ping 7\n")
        engine.wait_for(r"^pong 7\n")

    def test_interrupt_while_waiting_for_input_is_ignored(self):
        engine = self.converse()
        engine.send("xboard\nping 1\n")
        engine.wait_for(r"^pong 1\n")
        # The engine is blocked reading its input now; the read must go on after the signal.
        time.sleep(0.2)
        for _ in range(3):
            engine.interrupt()
            time.sleep(0.05)
        engine.send("ping 2\nquit\n")
        engine.wait_for(r"^pong 2\n")
        status, rest, errors = engine.finish()
        self.assertEqual((status, rest, errors), (0, "\nzorvani terminating!\n", ""))


class TableReady(unittest.TestCase):
    """The table's memory is written when its size is chosen, where the protocol gives the engine
    time: before "readyok" after the UCI Hash option, at "new" after "memory". Left to the
    search, the first write to each page of a 160 MB table once cost the first searches of a
    game most of their time (the kernel, and on a virtual machine the host, providing the
    page), and "isready" went unanswered for hundreds of milliseconds."""

    def setUp(self):
        self.directory = TempDirectory()
        self.addCleanup(self.directory.__exit__)
        shutil.copyfile(FIXTURE_RANDOM_TAB, self.directory.file("random.tab"))

    def converse(self):
        engine = Conversation(self.directory.path)
        self.addCleanup(engine.kill)
        return engine

    def assertResidentTable(self, engine, before_kb, width, what):
        # Whatever the table's layout, a table of 2^width entries holds at least 10 bytes each.
        grown_kb = engine.rss_kilobytes() - before_kb
        self.assertGreaterEqual(grown_kb * 1024, 10 << width,
                                "%s: only %d kB of the table are in memory" % (what, grown_kb))

    def test_uci_hash_makes_the_table_before_readyok(self):
        for megabytes, width in [(160, 23), (80, 22)]:
            engine = self.converse()
            engine.send("uci\n")
            engine.wait_for(r"^uciok\n")
            before = engine.rss_kilobytes()
            engine.send("setoption name Hash value %d\nisready\n" % megabytes)
            engine.wait_for(r"^readyok\n", timeout=30)
            self.assertResidentTable(engine, before, width, "Hash %d" % megabytes)
            engine.send("quit\n")

    def test_xboard_new_makes_the_table_memory_asked_for(self):
        engine = self.converse()
        engine.send("xboard\nprotover 2\n")
        engine.wait_for(r"^feature done=1\n")
        before = engine.rss_kilobytes()
        engine.send("memory 164\nnew\nping 1\n")
        engine.wait_for(r"^pong 1\n", timeout=30)
        self.assertResidentTable(engine, before, 23, "memory 164")
        engine.send("quit\n")

    @unittest.skipIf(os.environ.get("ZORVANI_RELEASE_SPEED") == "0",
                     "a Debug or sanitizer build is too slow for timed answers")
    def test_searches_keep_their_time_after_any_hash(self):
        # Each "go movetime 50" is answered within its 50 ms, and an "isready" 20 ms into it
        # within 10 ms, from the first search after the option on. A machine that is loaded
        # can delay any one answer: each figure is the best of three tries.
        for megabytes in (1, 10, 80, 160):
            answers, readies = [], []
            for _ in range(3):
                engine = self.converse()
                engine.send("uci\nsetoption name Hash value %d\nisready\n" % megabytes)
                engine.wait_for(r"^readyok\n", timeout=30)
                engine.send("position startpos\nisready\n")
                engine.wait_for(r"^readyok\n")
                sent = time.monotonic()
                engine.send("go movetime 50\n")
                time.sleep(0.02)
                asked = time.monotonic()
                engine.send("isready\n")
                # Either answer may come first.
                for _ in range(2):
                    line = engine.wait_for(r"^(readyok|bestmove .*)\n").splitlines()[-1]
                    if line == "readyok":
                        readies.append(time.monotonic() - asked)
                    else:
                        answers.append(time.monotonic() - sent)
                engine.send("quit\n")
                engine.kill()
            self.assertLessEqual(min(answers), 0.050, "Hash %d: go movetime 50 answered after "
                                 "%s s" % (megabytes, ", ".join("%.3f" % a for a in answers)))
            self.assertLessEqual(min(readies), 0.010, "Hash %d: isready answered after %s s"
                                 % (megabytes, ", ".join("%.3f" % r for r in readies)))


class ClosedOutput(unittest.TestCase):
    """A GUI that dies, or a shell, can hand SIGPIPE on ignored; once the engine's standard
    output is closed, a write then fails instead of ending the process. The input stays open
    here, as it does while the GUI's process lingers: the engine must end by itself, at once
    and with a failure status, whatever it was doing."""

    # (what the engine is doing, its input, a text that shows it doing it, a line that makes it
    # write once its output is closed; empty where it writes on its own)
    cases = [
        ("uci go infinite", "uci\nposition startpos\ngo infinite\n", b"info depth 1 ",
         "isready\n"),
        ("uci waiting for a command", "uci\n", b"uciok\n", "isready\n"),
        ("xboard analysis", "xboard\nnew\npost\nanalyze\n", b"positions remaining", ".\n"),
        ("xboard game search", "xboard\nnew\npost\nst 100\ngo\n", b"positions remaining",
         ""),
        ("xboard waiting for a command", "xboard\nprotover 2\n", b"feature done=1\n",
         "ping 1\n"),
        ("console analysis", "new\nanalyze\n", b"positions remaining", ".\n"),
    ]

    def test_a_failed_write_ends_the_engine_in_every_mode(self):
        for name, script, running, provoke in self.cases:
            with self.subTest(name), TempDirectory() as directory:
                shutil.copyfile(FIXTURE_RANDOM_TAB, directory.file("random.tab"))
                engine = subprocess.Popen(
                    [engine_binary()], cwd=directory.path, stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
                self.addCleanup(self._end, engine)
                engine.stdin.write(script.encode())
                engine.stdin.flush()
                output = b""
                deadline = time.monotonic() + 30
                while running not in output:
                    ready, _, _ = select.select([engine.stdout], [], [],
                                                max(0, deadline - time.monotonic()))
                    chunk = os.read(engine.stdout.fileno(), 65536) if ready else b""
                    self.assertTrue(chunk, "%s: no %r; output:\n%s" % (name, running, output))
                    output += chunk
                engine.stdout.close()
                closed = time.monotonic()
                engine.stdin.write(provoke.encode())
                engine.stdin.flush()
                try:
                    status = engine.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    self.fail("%s: still running 5 s after its output was closed" % name)
                self.assertLess(time.monotonic() - closed, 2, name)
                self.assertEqual(status, 1, name)
                self.assertEqual(engine.stderr.read(),
                                 b"zorvani: cannot write to standard output, ending\n", name)

    @staticmethod
    def _end(engine):
        if engine.poll() is None:
            engine.kill()
            engine.wait()
        for stream in (engine.stdin, engine.stdout, engine.stderr):
            if not stream.closed:
                stream.close()


if __name__ == "__main__":
    unittest.main()
