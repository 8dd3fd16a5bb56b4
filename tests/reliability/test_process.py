#!/usr/bin/env python3
"""The engine as a long-lived process: a thousand games started in one process keep its memory
flat and its output the same, and the interrupt signal, which a GUI may send at any time,
neither ends the engine nor disturbs a search or a read."""

import os
import shutil
import time
import unittest

from engine_process import COUNTERS, FIXTURE_RANDOM_TAB, Conversation, TempDirectory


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


if __name__ == "__main__":
    unittest.main()
