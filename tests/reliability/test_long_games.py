#!/usr/bin/env python3
"""Games as long as the per-ply arrays allow. Both sides shuffle their knights in force mode,
with takebacks and replays along the way, up to the ply where the front end refuses further
moves; the engine searches at chosen plies on the way (the game's ply above the 255 that the
search's root ply is clamped to included) and at the limit itself. And a self-play game of 400
plies, searched at every ply.

The limit is read from the board header, so a change of capacity moves the test with it; the
sanitizer build turns any write past the arrays into a failure.
"""

import re
import shutil
import unittest

from engine_process import COUNTERS, FIXTURE_RANDOM_TAB, TempDirectory, read_constant, run_engine

# White's and Black's knights out and back: every four plies the start position again.
SHUFFLE = ["g1f3", "g8f6", "f3g1", "f6g8"]


def shuffle_move(ply):
    return SHUFFLE[ply % 4]


def move_number_text(ply):
    """How "undo" announces the move made at this ply (0-based): number, dots for Black."""
    number = ply // 2 + 1
    text = " %s-%s " % (shuffle_move(ply)[:2], shuffle_move(ply)[2:])
    return "Undoing move %d.%s%s" % (number, ".." if ply % 2 else "", text)


class LongGames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.max_game_ply = read_constant("board/board.h", "MaxGamePly")
        cls.capacity = read_constant("board/board.h", "PlyCapacity")

    def setUp(self):
        self.directory = TempDirectory()
        self.addCleanup(self.directory.__exit__)
        shutil.copyfile(FIXTURE_RANDOM_TAB, self.directory.file("random.tab"))

    def play(self, lines):
        status, output, errors = run_engine("".join(line + "\n" for line in lines),
                                            self.directory.path, timeout=600)
        self.assertEqual(status, 0, output[-3000:])
        self.assertEqual(errors, "")
        self.assertTrue(output.endswith(COUNTERS), output[-1000:])
        return output.split("Initializing transposition table", 1)[1].split("\n", 1)[1]

    def test_capacity_limit_refuses_cleanly(self):
        self.assertGreater(self.max_game_ply, 1000, "room for a long game")
        self.assertLess(self.max_game_ply + 100, self.capacity, "room for a search above it")
        lines = ["xboard", "new", "force"]
        ply = 0
        expected = []
        while ply < self.max_game_ply:
            lines.append(shuffle_move(ply))
            ply += 1
            if ply % 500 == 0:
                # Take three plies back and play them again: the record must follow.
                lines.append("undo 3")
                expected += [move_number_text(p) for p in (ply - 1, ply - 2, ply - 3)]
                lines += [shuffle_move(p) for p in (ply - 3, ply - 2, ply - 1)]
        # At the limit: every further move is refused, whoever it is for, and changes nothing.
        refused = [shuffle_move(ply), "e2e4", shuffle_move(ply)]
        lines += refused
        expected += ["Error (game too long): %s" % word for word in refused]
        # The engine still answers at the limit, once; then it too has to stop.
        lines += ["nopost", "sd 2", "go", "go"]
        lines += ["force", "undo", "undo"]
        lines += [shuffle_move(ply - 1), "ping 1"]
        output = self.play(lines)

        body = [line for line in output.split("\n") if line.startswith(("Undoing", "Error", "ERROR",
                                                                        "move ", "pong"))]
        engine_move = [line for line in body if line.startswith("move ")]
        self.assertEqual(len(engine_move), 1, "one engine move at the limit")
        self.assertIn("Warning: startPly too big!", output)
        last_number = self.max_game_ply // 2 + 1
        # The move line has the protocol's form (g1h3), the takeback the game record's text
        # ( g1-h3 ); in this shuffle the engine can neither castle nor promote.
        coordinates = engine_move[0][len("move "):]
        engine_text = " %s-%s " % (coordinates[:2], coordinates[2:4])
        dots = ".." if self.max_game_ply % 2 else ""
        expected += [engine_move[0],
                     "Error (game too long): go",
                     "Undoing move %d.%s%s" % (last_number, dots, engine_text),
                     move_number_text(self.max_game_ply - 1),
                     "pong 1"]
        self.assertEqual(body, expected)

    def test_searches_in_a_long_game(self):
        # Searches before and after the root ply passes 255, and deep into the arrays; each is
        # taken back so the shuffle can go on.
        search_plies = {40, 255, 256, 257, 1001, 3000, self.max_game_ply - 1}
        lines = ["xboard", "new", "force", "nopost", "sd 2"]
        ply = 0
        while ply < self.max_game_ply:
            if ply in search_plies:
                lines += ["go", "force", "undo"]
            lines.append(shuffle_move(ply))
            ply += 1
        lines.append("ping 1")
        output = self.play(lines)

        searches = output.split("\nmove ")
        self.assertEqual(len(searches), len(search_plies) + 1, "one engine move per search")
        warnings = [search.count("Warning: startPly too big!") for search in searches[:-1]]
        # The search at a ply prints the warning when that ply is above 255.
        self.assertEqual(warnings, [1 if ply > 255 else 0 for ply in sorted(search_plies)])
        self.assertNotIn("ERROR", output)
        self.assertNotIn("Error", output)
        self.assertTrue(output.endswith("pong 1\n" + COUNTERS))
        # Every search ends with its statistics: nothing was cut short.
        self.assertEqual(len(re.findall(r"^\d+ moves in \d+ times", output, re.M)),
                         len(search_plies))

    def test_self_play_far_past_the_clamped_root_ply(self):
        # One process plays both sides: "go" hands the engine whichever side is to move. The
        # game runs through real captures, repetitions and draw offers well beyond ply 255.
        plies = 400
        output = self.play(["xboard", "new", "sd 3", "nopost"] + ["go"] * plies)
        self.assertEqual(len(re.findall(r"^move ", output, re.M)), plies)
        searches = output.split("\nmove ")[:-1]
        self.assertEqual([search.count("Warning: startPly too big!") for search in searches],
                         [1 if ply > 255 else 0 for ply in range(plies)])
        self.assertNotIn("ERROR", output)
        self.assertIn("offer draw", output, "the engine offers draws from its 120th move on")


if __name__ == "__main__":
    unittest.main()
