#!/usr/bin/env python3
"""random.tab in every state a disk can leave it in, and working directories the engine cannot
write: each case still plays a game, and prints no message but the key self-check's lines for
the keys the file really delivered.

The expected self-check lines come from an independent reading of the file layout (16 blocks of
little-endian word pairs) and of the check's order, so a wrong block order, a key read from the
wrong place or a missing line all show.
"""

import os
import shutil
import socket
import stat
import struct
import subprocess
import unittest

from engine_process import (COUNTERS, FIXTURE_RANDOM_TAB, RANDOM_TAB_SIZE, READING_MESSAGE,
                            TempDirectory, engine_binary, run_engine)

KINDS = ["pawn", "knight", "bishop", "rook", "queen", "king"]
WHITE, BLACK = 1, 0
NOBODY = "65534:65534"


def parse_keys(data):
    """The key tables as the engine reads them from these bytes in a fresh process: what the
    file holds, zero for every entry past its end."""
    data = data[:RANDOM_TAB_SIZE].ljust(RANDOM_TAB_SIZE, b"\0")
    words = struct.unpack("<%dI" % (RANDOM_TAB_SIZE // 4), data)
    entries = [(words[2 * i], words[2 * i + 1]) for i in range(RANDOM_TAB_SIZE // 8)]
    tables = {}
    position = 0
    for kind in KINDS:
        for colour in (WHITE, BLACK):
            tables[kind, colour] = entries[position:position + 153]
            position += 153
    en_passant = entries[position:position + 9]
    moved = entries[position + 9]
    castling = {WHITE: entries[position + 10:position + 12],
                BLACK: entries[position + 12:position + 14]}
    return tables, en_passant, moved, castling


def squares():
    for file in range(1, 9):
        yield file, [(rank, 16 * (rank + 1) + file) for rank in range(1, 9)]


def expected_check_lines(data):
    """The self-check's report on the keys these bytes give, line by line in its order, as the
    sessions here see it: after "xboard" each failure line carries the engine's "[Zorvani] "
    prefix, so that no GUI takes it for a refusal."""
    return ["[Zorvani] " + line for line in console_check_lines(data)]


def console_check_lines(data):
    """The self-check's report as the console prints it."""
    tables, en_passant, moved, castling = parse_keys(data)
    key_set = []
    for kind in KINDS:
        for colour in (WHITE, BLACK):
            for _, ranks in squares():
                key_set.extend(tables[kind, colour][s] for _, s in ranks)
    key_set.extend(en_passant[1:9])
    key_set.append(moved)
    key_set.extend(castling[WHITE] + castling[BLACK])
    assert len(key_set) == 781
    counts = {}
    for key in key_set:
        counts[key] = counts.get(key, 0) + 1

    def unique(key):
        return key != (0, 0) and counts[key] == 1

    lines = []
    for file, ranks in squares():
        for rank, s in ranks:
            name = "%s%d" % (chr(ord("a") + file - 1), rank)
            for kind in KINDS:
                for colour, colour_name in ((WHITE, "White"), (BLACK, "Black")):
                    if not unique(tables[kind, colour][s]):
                        lines.append("ERROR: %sHashTable[ %s ][ %s ] not unique\n"
                                     % (kind, colour_name, name))
        if not unique(en_passant[file]):
            lines.append("ERROR: enPassantHashTable[ %s ] not unique\n" % chr(ord("A") + file - 1))
    if not unique(moved):
        lines.append("ERROR: movedHash not unique\n")
    for i in (0, 1):
        for colour, colour_name in ((WHITE, "White"), (BLACK, "Black")):
            if not unique(castling[colour][i]):
                lines.append("ERROR: castlingHashTable[ %s ][ %d ] not unique\n" % (colour_name, i))
    return lines


# Two games in one process: the keys' messages of each "new", then a move the engine answers.
# The pings mark where each game's output starts.
SESSION = "xboard\n" + "".join("ping %d\nnew\nnopost\nsd 1\ne2e4\n" % game for game in (1, 2))
SETTINGS_START = "Choosing default transpo 1\n"


def split_games(output):
    """What each "new" printed before the table settings, and what its game printed after."""
    keys_messages, games = [], []
    for game in (1, 2):
        start = output.index("pong %d\n" % game) + len("pong %d\n" % game)
        settings = output.index(SETTINGS_START, start)
        keys_messages.append(output[start:settings])
        end = output.find("pong %d\n" % (game + 1), settings)
        games.append(output[settings:end if end >= 0 else len(output)])
    return keys_messages, games


def key_file_state(path):
    if os.path.isdir(path):
        return "directory"
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class FilesAndEnvironment(unittest.TestCase):
    def setUp(self):
        self.directory = TempDirectory()
        self.addCleanup(self.directory.__exit__)
        with open(FIXTURE_RANDOM_TAB, "rb") as f:
            self.fixture = f.read()
        self.assertEqual(len(self.fixture), RANDOM_TAB_SIZE)
        self.assertEqual(expected_check_lines(self.fixture), [], "the fixture itself is sound")

    def write_key_file(self, data):
        with open(self.directory.file("random.tab"), "wb") as f:
            f.write(data)

    def run_session(self, user=None, timeout=120):
        status, output, errors = run_engine(SESSION, self.directory.path, user=user,
                                            timeout=timeout)
        self.assertEqual(status, 0, output[-2000:])
        self.assertEqual(errors, "")
        self.assertTrue(output.endswith(COUNTERS), output[-500:])
        keys_messages, games = split_games(output)
        self.assertEqual(len(keys_messages), 2, output[-3000:])
        for game in games:
            self.assertIn("\nmove ", game, "the engine must answer e2e4 in every game")
        return keys_messages

    def assert_sound_key_file(self):
        data = key_file_state(self.directory.file("random.tab"))
        self.assertIsInstance(data, bytes, "random.tab must be a file again")
        self.assertEqual(len(data), RANDOM_TAB_SIZE)
        self.assertEqual(expected_check_lines(data), [])
        return data

    def as_other_user(self):
        """The user a permission test runs as: ourselves when we are not root (then file
        modes bind us), nobody when we are (they do not bind root)."""
        if os.geteuid() != 0:
            return None
        if shutil.which("setpriv") is None:
            self.skipTest("running as root without setpriv: file modes cannot be tested")
        probe = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                engine_binary()], input=b"quit\n", stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, cwd="/")
        if probe.returncode != 0:
            self.skipTest("user nobody cannot run %s: file modes cannot be tested"
                          % engine_binary())
        return NOBODY

    # ---- The file's contents ----

    def test_missing_file_is_created_silently(self):
        first, second = self.run_session()
        self.assertEqual(first, "\n")
        self.assertEqual(second, READING_MESSAGE + "\n")
        self.assert_sound_key_file()

    def test_sound_file_is_read_and_kept(self):
        self.write_key_file(self.fixture)
        first, second = self.run_session()
        self.assertEqual(first, READING_MESSAGE + "\n")
        self.assertEqual(second, READING_MESSAGE + "\n")
        self.assertEqual(key_file_state(self.directory.file("random.tab")), self.fixture)

    def test_damaged_files_are_reported_then_replaced(self):
        one_repeated = bytearray(self.fixture)
        # The White knight's key on b1 (square 34) repeated as the Black queen's on h8 (152).
        knight_white, queen_black = 2 * 153 + 34, 9 * 153 + 152
        one_repeated[8 * queen_black:8 * queen_black + 8] = \
            self.fixture[8 * knight_white:8 * knight_white + 8]
        cases = [
            ("empty", b""),
            # Ends after the White bishop's entry on g1 (square 39): h1 onwards reads as zero.
            ("short", self.fixture[:8 * (4 * 153 + 40)]),
            ("one byte short", self.fixture[:-1]),
            ("one key repeated", bytes(one_repeated)),
            # Sound keys, but more than the layout holds: not a file this engine wrote.
            ("longer than the layout", self.fixture + b"\x01" * 8),
        ]
        for name, data in cases:
            with self.subTest(name):
                self.write_key_file(data)
                first, second = self.run_session()
                check = "".join(expected_check_lines(data))
                self.assertEqual(first, READING_MESSAGE + check + "\n")
                self.assertEqual(second, READING_MESSAGE + "\n", "the repaired file reads clean")
                self.assertNotEqual(self.assert_sound_key_file()[:8 * 200], self.fixture[:8 * 200])
        # Sanity of the oracle: an empty file fails all 781 keys.
        self.assertEqual(len(expected_check_lines(b"")), 781)
        self.assertEqual(len(expected_check_lines(bytes(one_repeated))), 2)

    def test_directory_in_place_of_the_file(self):
        os.mkdir(self.directory.file("random.tab"))
        first, second = self.run_session()
        # It opens but reads nothing: every key is still zero, and the fresh keys cannot be
        # renamed over a directory. The second game reads nothing over the first game's keys.
        self.assertEqual(first, READING_MESSAGE + "".join(expected_check_lines(b"")) + "\n")
        self.assertEqual(second, READING_MESSAGE + "\n")
        self.assertEqual(key_file_state(self.directory.file("random.tab")), "directory")
        self.assertEqual(os.listdir(self.directory.path), ["random.tab"], "no temporary left")

    def test_special_files_in_place_of_the_file(self):
        """A FIFO, a device, a socket, directly or through a symlink: none is read (an open that
        waited for a FIFO's writer would hang the engine for good) and none is replaced. What
        opens counts as a file that delivered nothing; what does not open, as a missing file."""
        elsewhere = os.path.join(self.directory.path, "elsewhere")
        os.mkdir(elsewhere)
        empty_file = READING_MESSAGE + "".join(expected_check_lines(b"")) + "\n"

        def fifo(path):
            os.mkfifo(path)

        def socket_file(path):
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.bind(path)
            self.addCleanup(server.close)

        def through_symlink(make):
            def build(path):
                target = os.path.join(elsewhere, "target")
                make(target)
                os.symlink(target, path)
            return build

        cases = [
            ("fifo", fifo, stat.S_ISFIFO, empty_file),
            ("symlink to a fifo", through_symlink(fifo), stat.S_ISFIFO, empty_file),
            ("symlink to a device", lambda path: os.symlink("/dev/null", path), stat.S_ISCHR,
             empty_file),
            ("socket", socket_file, stat.S_ISSOCK, "\n"),
        ]
        for name, make, kind, expected_first in cases:
            with self.subTest(name):
                for entry in os.listdir(elsewhere):
                    os.unlink(os.path.join(elsewhere, entry))
                key_file = self.directory.file("random.tab")
                if os.path.lexists(key_file):
                    os.unlink(key_file)
                make(key_file)
                was_symlink = os.path.islink(key_file)
                # A blocking open hangs: the timeout turns that into a failure.
                first, second = self.run_session(timeout=20)
                self.assertEqual(first, expected_first)
                # The second game finds the same thing and keeps the first game's fresh keys.
                self.assertEqual(second, expected_first if expected_first == "\n"
                                 else READING_MESSAGE + "\n")
                self.assertTrue(kind(os.stat(key_file).st_mode), "random.tab must stay as it was")
                self.assertEqual(os.path.islink(key_file), was_symlink)
                self.assertEqual(sorted(os.listdir(self.directory.path)),
                                 ["elsewhere", "random.tab"], "no temporary left")

    # ---- Permissions ----

    def test_unreadable_file_is_replaced_silently(self):
        user = self.as_other_user()
        self.write_key_file(self.fixture)
        os.chmod(self.directory.file("random.tab"), 0)
        os.chmod(self.directory.path, 0o777)
        first, second = self.run_session(user)
        self.assertEqual(first, "\n")
        self.assertEqual(second, READING_MESSAGE + "\n")
        self.assertNotEqual(self.assert_sound_key_file(), self.fixture)

    def test_read_only_directory(self):
        user = self.as_other_user()
        cases = [
            ("sound file", self.fixture, READING_MESSAGE + "\n"),
            ("short file", self.fixture[:1000],
             READING_MESSAGE + "".join(expected_check_lines(self.fixture[:1000])) + "\n"),
        ]
        for name, data, expected_first in cases:
            with self.subTest(name):
                os.chmod(self.directory.path, 0o755)
                self.write_key_file(data)
                os.chmod(self.directory.file("random.tab"), 0o444)
                os.chmod(self.directory.path, 0o555)
                first, second = self.run_session(user)
                self.assertEqual(first, expected_first)
                self.assertTrue(second.startswith(READING_MESSAGE))
                # Nothing can be written: the file stays as it was, and no temporary appears.
                self.assertEqual(key_file_state(self.directory.file("random.tab")), data)
                self.assertEqual(os.listdir(self.directory.path), ["random.tab"])

    def test_unwritable_directory_without_a_file(self):
        user = self.as_other_user()
        os.chmod(self.directory.path, 0o555)
        first, second = self.run_session(user)
        # Fresh keys for each game, used without a word.
        self.assertEqual(first, "\n")
        self.assertEqual(second, "\n")
        self.assertEqual(os.listdir(self.directory.path), [])


if __name__ == "__main__":
    unittest.main()
