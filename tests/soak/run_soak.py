#!/usr/bin/env python3
"""Soak: real games of the engine against itself through pipes, refereed move by move.

Two engine processes play each game, each in a fresh working directory, speaking xboard or UCI
(--protocol: xboard, uci, mixed = one of each, all = the four pairings in turn). The referee
runs both clocks, passes each move on, and checks every move against an independent legality
oracle: Stockfish, given the game's moves ("position startpos moves ..."), lists the legal moves
("go perft 1") and shows the position ("d": the FEN and the checking pieces). From those the
referee ends the game itself: mate, stalemate, the fifty-move rule, threefold repetition and
insufficient material. Resignation and draws agreed through "offer draw" end a game too; a
mate or draw the engine announces is only checked not to contradict the referee.

Counted as faults: an illegal move (or a move in a position without one), a hang (no answer
within the clock plus --hang-margin), a crash (the process ends during the game, or not with
status 0 after "quit"), a loss on time (a move that takes longer than the clock held, plus
--grace), a line beginning "Illegal move", "Error" or "ERROR" (or a UCI "info string" that
complains), anything on standard error, a false claim of a result, and allocation counters
other than 0 when the engine ends after resigning.

With --ponder an engine thinks on its opponent's time: an xboard engine is sent "hard" (and
ponders on its own), a UCI engine gets "setoption name Ponder value true" and, after every
"bestmove X ponder Y", "go ponder" on the position after Y; the opponent's move then is
"ponderhit" when it is Y and "stop" (its best move discarded) and an ordinary "go" when not.
--cpu-sets pins the two engines of each game (taskset) to one set of cores per game slot, so
that a pondering engine's search does not take the time of the one on move.

Each game opens with --opening-plies random legal plies (reproducible from --seed) so that the
games differ; every fifth game starts from the initial position with no opening at all. The
run ends with one summary line

    soak: G games, P plies, I illegal, H hangs, C crashes, T time losses, ...

and exits with status 1 when any fault was counted (77 when Stockfish is missing). --out keeps
report.txt, games.txt (every game's moves, enough to replay it) and the full protocol logs of
every game with a fault.
"""

import argparse
import os
import random
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor, as_completed

import chess_rules
import xboard_reader

SKIP_STATUS = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
DEFAULT_ENGINE = os.path.join(SOURCE_DIR, "build", "zorvani")
STOCKFISH_PLACES = ("/usr/games/stockfish", "/usr/bin/stockfish")

START_UP_SECONDS = 10.0    # for "feature done=1" or "uciok"
QUIT_SECONDS = 10.0        # for the process to end after "quit" (beyond any search in progress)
ANSWER_SECONDS = 10.0      # for "pong" or a "bestmove" in a finished game

ERROR_LINE = re.compile(r"^\s*(Illegal move|Error|ERROR)")
XBOARD_MOVE = re.compile(r"^move\s+(\S.*?)\s*$")
COORDINATES = re.compile(r"^([a-h][1-8])-?([a-h][1-8])([qrbnQRBN]?)$")
PERFT_LINE = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?: ")
COUNTER_LINE = re.compile(r"^Allocated (move lists|path moves): (-?\d+)\s*$")
# Announcements of a finished game. "[Zorvani] Mate" / "computer mates" and "[Zorvani] Stalemate" /
# "game is a draw" come from a side left without a move; "1-0 {White mates}" and the like are
# the protocol's result form. Thinking lines ("Mate-2999", "Shortest mate found") do not match.
MATE_CLAIM = re.compile(r"^\[\w+\] Mate\s*$|\bmates\b|^(1-0|0-1)\s*\{")
DRAW_CLAIM = re.compile(r"^\[\w+\] Stalemate\s*$|\bis a draw\b|^1/2-1/2\s*\{")
STALEMATE_WORD = re.compile(r"stalemate", re.IGNORECASE)

FAULT_KINDS = ("illegal", "hang", "crash", "time", "error_line", "false_claim", "counters",
               "protocol")
FAULT_NAMES = {"illegal": "illegal", "hang": "hangs", "crash": "crashes", "time": "time losses",
               "error_line": "error lines", "false_claim": "false claims",
               "counters": "counter faults", "protocol": "protocol faults"}


class Fault(Exception):
    """Ends a game because of a fault of one player (or of the oracle, player None)."""

    def __init__(self, kind, player, text):
        super().__init__(text)
        self.kind = kind
        self.player = player
        self.text = text


class OracleError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Child processes with line reading against deadlines


class Child:
    """A process on pipes. Its output is read without blocking, so neither stdout nor stderr can
    fill up; every line both ways goes to the game's log with its time."""

    def __init__(self, command, cwd, name, log, start):
        self.name = name
        self.log = log
        self.start = start
        self.process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.partial = {self.process.stdout: b"", self.process.stderr: b""}
        self.lines = []
        self.stderr_lines = []
        self.eof = False

    def note(self, marker, line):
        if self.log is not None:
            self.log.append("%9.3f %s %s %s" % (time.monotonic() - self.start, self.name, marker,
                                                line))

    def send(self, text):
        for line in text.splitlines():
            self.note("<", line)
        try:
            self.process.stdin.write(text.encode("latin-1"))
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            pass   # the process is gone; the next read reports it

    def _fill(self, deadline, streams):
        """Reads what the streams have, waiting until the deadline; False when nothing came."""
        streams = [s for s in streams if not s.closed]
        remaining = deadline - time.monotonic()
        if not streams or remaining <= 0:
            return False
        ready, _, _ = select.select(streams, [], [], remaining)
        for stream in ready:
            chunk = os.read(stream.fileno(), 65536)
            text = self.partial[stream] + chunk
            *whole, self.partial[stream] = text.split(b"\n")
            if not chunk:
                whole += [self.partial[stream]] if self.partial[stream] else []
                stream.close()
            if stream is self.process.stdout:
                self.lines.extend(whole)
                self.eof = self.eof or not chunk
            else:
                for raw in whole:
                    line = raw.decode("latin-1").rstrip("\r")
                    self.stderr_lines.append(line)
                    self.note("2>", line)
        return bool(ready)

    def readline(self, deadline):
        """The next line of stdout; None at the deadline; EOFError once the output has ended."""
        while not self.lines:
            if self.eof:
                raise EOFError
            if not self._fill(deadline, (self.process.stdout, self.process.stderr)):
                if not self.lines and not self.eof:
                    return None
        line = self.lines.pop(0).decode("latin-1").rstrip("\r")
        self.note(">", line)
        return line

    def activity(self):
        """Whether a silent process still computes (a search that does not end) or sleeps
        (waiting for input it thinks it has not had), from its CPU time in /proc."""
        def cpu_ticks():
            with open("/proc/%d/stat" % self.process.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        try:
            before = cpu_ticks()
            time.sleep(0.5)
            used = cpu_ticks() - before
        except (OSError, IndexError, ValueError):
            return "state unknown"
        return "busy: still computing" if used > 0 else "idle: waiting"

    def exit_status(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        """Ends the process if it still runs, reads what is left on stderr, closes the pipes."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        deadline = time.monotonic() + 2
        while self._fill(deadline, (self.process.stderr,)):
            pass
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except OSError:
                pass


def describe_status(status):
    if status is None:
        return "still running"
    if status < 0:
        return "killed by signal %d" % -status
    return "exit status %d" % status


# ---------------------------------------------------------------------------------------------
# The legality oracle


class Oracle:
    """Stockfish as a move generator: the legal moves, the FEN and whether the side to move is in
    check, for the position after a list of moves from the start."""

    def __init__(self, command):
        self.command = command
        self.child = None

    def _start(self):
        self.child = Child(self.command, None, "oracle", None, time.monotonic())
        self.child.send("uci\n")
        self._read_until(lambda line: line == "uciok")

    def _read_until(self, done):
        deadline = time.monotonic() + 30
        seen = []
        while True:
            try:
                line = self.child.readline(deadline)
            except EOFError:
                raise OracleError("Stockfish ended: %s" % describe_status(
                    self.child.exit_status(5)))
            if line is None:
                raise OracleError("Stockfish did not answer")
            seen.append(line)
            if done(line):
                return seen

    def query(self, moves, fen=None):
        if self.child is None or self.child.process.poll() is not None:
            self._start()
        position = ("position fen " + fen if fen else "position startpos") + \
            (" moves " + " ".join(moves) if moves else "")
        # "d" answers at once; "go perft" runs in Stockfish's search thread, so it goes second.
        self.child.send(position + "\nd\n")
        shown = self._read_until(lambda line: line.startswith("Checkers:"))
        fen = next((line[5:].strip() for line in shown if line.startswith("Fen: ")), None)
        if fen is None:
            raise OracleError("no FEN from Stockfish for %r" % position)
        checkers = shown[-1][len("Checkers:"):].split()
        self.child.send("go perft 1\n")
        listed = self._read_until(lambda line: line.startswith("Nodes searched"))
        legal = [line.split(":")[0] for line in listed if PERFT_LINE.match(line)]
        if int(listed[-1].split(":")[1]) != len(legal):
            raise OracleError("perft count and list differ for %r" % position)
        return Position(fen, legal, bool(checkers))

    def close(self):
        if self.child is not None:
            self.child.send("quit\n")
            if self.child.exit_status(5) is None:
                self.child.kill()
            self.child.kill()


class Position:
    def __init__(self, fen, legal, in_check):
        self.fen = fen
        self.legal = legal
        self.in_check = in_check
        fields = fen.split()
        self.placement, self.side, self.castling, self.ep = fields[:4]
        self.halfmoves = int(fields[4])

    def piece_at(self, square):
        file, rank = ord(square[0]) - ord("a"), int(square[1])
        row = self.placement.split("/")[8 - rank]
        column = 0
        for c in row:
            if c.isdigit():
                column += int(c)
            else:
                if column == file:
                    return c
                column += 1
        return None

    def repetition_key(self):
        # The en-passant square counts only when a capture there is legal (Stockfish shows it
        # when a pawn merely attacks it).
        ep = self.ep
        if ep != "-" and not any(m[2:4] == ep and (self.piece_at(m[:2]) or " ") in "Pp"
                                 for m in self.legal):
            ep = "-"
        return " ".join((self.placement, self.side, self.castling, ep))

    def insufficient_material(self):
        """Neither side can mate by any series of legal moves: bare kings, a single minor piece,
        or bishops only, all on squares of one colour."""
        others = []
        for rank_index, row in enumerate(self.placement.split("/")):
            column = 0
            for c in row:
                if c.isdigit():
                    column += int(c)
                    continue
                if c not in "Kk":
                    others.append((c, (column + rank_index) % 2))
                column += 1
        if len(others) == 0:
            return True
        if len(others) == 1 and others[0][0] in "NnBb":
            return True
        if all(c in "Bb" for c, _ in others) and len({colour for _, colour in others}) == 1:
            return True
        return False


# ---------------------------------------------------------------------------------------------
# Time controls


class Limits:
    """How long a move may take: a clock (base + increment, seconds), a fixed time per move
    ("st"), or a fixed depth ("sd", no clock)."""

    def __init__(self, base=None, increment=0.0, per_move=None, depth=None, depth_seconds=120.0):
        self.base = base
        self.increment = increment
        self.per_move = per_move
        self.depth = depth
        self.depth_seconds = depth_seconds

    @staticmethod
    def parse_clock(text):
        """ "1+0.1", "0:05+0.1", "5" -> (base seconds, increment seconds)."""
        base, _, increment = text.partition("+")
        if ":" in base:
            minutes, seconds = base.split(":")
            base_seconds = 60 * float(minutes) + float(seconds)
        else:
            base_seconds = float(base)
        return base_seconds, float(increment or 0)

    def describe(self):
        if self.depth is not None:
            return "sd %d" % self.depth
        if self.per_move is not None:
            return "st %g" % self.per_move
        return "%g+%g" % (self.base, self.increment)

    def xboard_level(self):
        """The lines xboard sends for this control at the start of a game."""
        if self.depth is not None:
            return ["sd %d" % self.depth]
        if self.per_move is not None:
            return ["st %d" % max(1, round(self.per_move))]
        minutes, seconds = divmod(int(self.base), 60)
        return ["level 0 %d:%02d %g" % (minutes, seconds, self.increment)]

    def uses_clock(self):
        return self.depth is None and self.per_move is None


# ---------------------------------------------------------------------------------------------
# The two protocols, as the referee speaks them


class Player:
    """One engine process in one game; colour "white" or "black"."""

    def __init__(self, label, protocol, command, colour, game):
        self.label = label
        self.protocol = protocol
        self.command = command
        self.colour = colour
        self.game = game
        self.directory = tempfile.mkdtemp(prefix="zorvani-soak-")
        self.child = None
        self.known = 0          # plies of the game this engine has been given or has played
        self.claims = []        # (ply count when read, line)
        self.draw_offer = False
        self.finished = False
        self.ponders = label in game.config.ponder_labels
        self.pondering = None   # UCI: the moves of the position the ponder search is on

    @property
    def name(self):
        return "%s(%s,%s)" % (self.colour, self.label, self.protocol)

    def spawn(self):
        prefix = ["taskset", "-c", self.game.cpus] if self.game.cpus else []
        self.child = Child(prefix + self.command, self.directory, self.colour, self.game.log,
                           self.game.start)

    def read(self, deadline, what):
        """The next line, screened for error lines and claims; Fault on a hang or an exit."""
        try:
            line = self.child.readline(deadline)
        except EOFError:
            status = self.child.exit_status(2)
            raise Fault("crash", self, "%s ended while %s (%s)" % (self.name, what,
                                                                  describe_status(status)))
        if line is None:
            raise Fault("hang", self, "%s gave no answer while %s (%s)"
                        % (self.name, what, self.child.activity()))
        self.screen(line)
        return line

    def screen(self, line):
        # A UCI engine says everything else through "info string"; the referee only ever sends
        # legal positions, so a complaint there is a fault too.
        complaint = ERROR_LINE.match(line) or (self.protocol == "uci" and re.match(
            r"^info string .*(illegal|error)", line, re.IGNORECASE))
        if complaint:
            self.game.note_fault("error_line", self, "%s: %r" % (self.name, line))
        if self.protocol == "xboard" and (MATE_CLAIM.search(line) or DRAW_CLAIM.search(line)):
            self.claims.append((len(self.game.moves), line.strip()))

    def check_stderr(self):
        for line in self.child.stderr_lines:
            self.game.note_fault("error_line", self, "%s on stderr: %r" % (self.name, line))
        self.child.stderr_lines = []

    def drain(self, extra_seconds):
        deadline = time.monotonic() + QUIT_SECONDS + extra_seconds
        counters = {}
        while True:
            try:
                line = self.child.readline(deadline)
            except EOFError:
                break
            if line is None:
                raise Fault("hang", self, "%s did not end after quit" % self.name)
            self.screen(line)
            m = COUNTER_LINE.match(line)
            if m:
                counters[m.group(1)] = int(m.group(2))
        status = self.child.exit_status(max(1.0, deadline - time.monotonic()))
        if status != 0:
            raise Fault("crash", self, "%s ended with %s" % (self.name, describe_status(status)))
        return counters

    def check_counters(self, counters):
        if any(value != 0 for value in counters.values()):
            self.game.note_fault("counters", self, "%s ended with %s" % (self.name, counters))

    def cleanup(self):
        if self.child is not None:
            self.child.kill()
            self.check_stderr()
        shutil.rmtree(self.directory, ignore_errors=True)


class XboardPlayer(Player):
    def cores_lines(self):
        """"cores N" for --threads, as a GUI sends it to an engine that declares smp=1 (the
        strict reader sends it only when the engine did)."""
        threads = self.game.config.threads
        if not threads:
            return []
        features = getattr(self, "features", None)
        if features is not None and features.get("smp") != "1":
            return []
        return ["cores %d" % threads]

    def start(self, limits):
        self.spawn()
        self.child.send("xboard\nprotover 2\n")
        deadline = time.monotonic() + START_UP_SECONDS
        while not re.match(r"^feature\b.*\bdone=1\b", self.read(deadline, "starting")):
            pass
        pondering = ["easy", "hard"] if self.ponders else ["hard", "easy"]
        lines = (self.cores_lines() + ["new", "random"] + limits.xboard_level() +
                 ["post"] + pondering + ["computer"])
        self.child.send("".join(line + "\n" for line in lines))
        self.ping("starting")
        self.forced = False

    def ping(self, what, deadline=None):
        """Sends a ping and returns the lines up to its pong."""
        self.game.pings += 1
        number = self.game.pings
        self.child.send("ping %d\n" % number)
        deadline = deadline or time.monotonic() + ANSWER_SECONDS
        seen = []
        while True:
            line = self.read(deadline, what)
            if line.strip() == "pong %d" % number:
                return seen
            seen.append(line)

    def set_opening(self, moves):
        if moves:
            self.child.send("force\n" + "".join(m + "\n" for m in moves))
            self.forced = True
            self.known = len(moves)

    def answer_draw(self):
        """The opponent has offered a draw: pass it on and report whether this side agrees."""
        self.child.send("draw\n")
        return any(line.strip() == "offer draw" for line in self.ping("answering a draw offer"))

    def clock_lines(self, clocks, limits):
        if not limits.uses_clock():
            return ""
        own = clocks[self.colour]
        other = clocks["black" if self.colour == "white" else "white"]
        return "time %d\notim %d\n" % (max(0, int(own * 100)), max(0, int(other * 100)))

    def turn(self, moves, clocks, limits, deadline_seconds):
        """Asks for a move; returns ("move", coordinates, seconds) or ("resign", None, seconds)."""
        pending = moves[self.known:]
        text = self.clock_lines(clocks, limits)
        if self.forced or not pending:
            text = "".join(m + "\n" for m in pending) + text + "go\n"
            self.forced = False
        else:
            assert len(pending) == 1, "an engine out of force mode misses one move at most"
            text += pending[0] + "\n"
        self.known = len(moves)
        self.draw_offer = False
        self.child.send(text)
        started = time.monotonic()
        deadline = started + deadline_seconds
        while True:
            line = self.read(deadline, "thinking")
            elapsed = time.monotonic() - started
            stripped = line.strip()
            if stripped == "offer draw":
                self.draw_offer = True
            elif stripped == "resign":
                return "resign", None, elapsed
            m = XBOARD_MOVE.match(stripped)
            if m:
                self.known += 1
                return "move", self.coordinates(m.group(1), len(moves)), elapsed

    def coordinates(self, text, ply):
        """The engine's move text as a coordinate move: "e2-e4" -> e2e4, "0-0" -> e1g1 for White,
        "e7-e8n" -> e7e8n. A promotion without a letter is a queen, as xboard reads it."""
        word = text.replace(" ", "")
        rank = "1" if ply % 2 == 0 else "8"
        if word in ("0-0", "O-O"):
            return "e%sg%s" % (rank, rank)
        if word in ("0-0-0", "O-O-O"):
            return "e%sc%s" % (rank, rank)
        m = COORDINATES.match(word)
        if not m:
            return word
        promotion = m.group(3).lower()
        if not promotion and m.group(2)[1] in "18" and self.game.is_pawn(m.group(1)):
            promotion = "q"
        return m.group(1) + m.group(2) + promotion

    def last_move(self, moves, limits, clocks):
        """The move that ended the game, to the side left without a move: it may announce the
        result or resign (and end), and it must not move."""
        pending = moves[self.known:]
        text = self.clock_lines(clocks, limits)
        text += "".join(m + "\n" for m in pending)
        if self.forced:
            text += "go\n"
        self.known = len(moves)
        self.game.pings += 1
        pong = "pong %d" % self.game.pings
        self.child.send(text + "ping %d\n" % self.game.pings)
        deadline = time.monotonic() + ANSWER_SECONDS
        while True:
            line = self.read(deadline, "answering the last move").strip()
            if line == pong:
                return
            if XBOARD_MOVE.match(line):
                self.game.note_fault("illegal", self, "%s moved in a finished game: %r"
                                     % (self.name, line))
            if line == "resign":
                self.claims.append((len(moves), line))
                self.finished = True
                self.check_counters(self.drain(0))
                return

    def finish(self, result, extra_seconds):
        self.child.send("result %s\nforce\nquit\n" % result)
        self.drain(extra_seconds)


class UciPlayer(Player):
    def start(self, limits, options=()):
        self.spawn()
        self.child.send("uci\n")
        deadline = time.monotonic() + START_UP_SECONDS
        offered = set()
        while True:
            line = self.read(deadline, "starting")
            m = re.match(r"^option name (.+?) type ", line)
            if m:
                offered.add(m.group(1))
            if line.strip() == "uciok":
                break
        if self.ponders:
            options = list(options) + [("Ponder", "true")]
        text = "".join("setoption name %s value %s\n" % (name, value)
                       for name, value in options if name in offered)
        self.child.send(text + "ucinewgame\n")
        self.ready("starting")

    def ready(self, what):
        self.child.send("isready\n")
        deadline = time.monotonic() + ANSWER_SECONDS
        while self.read(deadline, what).strip() != "readyok":
            pass

    def set_opening(self, moves):
        pass

    def go_line(self, clocks, limits):
        if limits.depth is not None:
            return "go depth %d\n" % limits.depth
        if limits.per_move is not None:
            return "go movetime %d\n" % int(limits.per_move * 1000)
        inc = int(limits.increment * 1000)
        return "go wtime %d btime %d winc %d binc %d\n" % (
            max(0, int(clocks["white"] * 1000)), max(0, int(clocks["black"] * 1000)), inc, inc)

    def position_line(self, moves):
        if self.game.config.uci_position == "fen":
            return "position fen %s\n" % self.game.position.fen
        return "position startpos" + (" moves " + " ".join(moves) if moves else "") + "\n"

    def end_ponder(self):
        """Stops the ponder search under way; its best move is not for this game."""
        self.pondering = None
        self.child.send("stop\n")
        deadline = time.monotonic() + ANSWER_SECONDS
        while True:
            words = self.read(deadline, "stopping a ponder search").split()
            if words and words[0] == "bestmove":
                return

    def turn(self, moves, clocks, limits, deadline_seconds):
        if self.pondering is not None and self.pondering == moves:
            # The expected reply: the ponder search becomes the search for the move.
            self.pondering = None
            self.child.send("ponderhit\n")
        else:
            if self.pondering is not None:
                self.end_ponder()
            self.child.send(self.position_line(moves) + self.go_line(clocks, limits))
        self.known = len(moves)
        started = time.monotonic()
        deadline = started + deadline_seconds
        while True:
            line = self.read(deadline, "thinking")
            elapsed = time.monotonic() - started
            words = line.split()
            if words and words[0] == "bestmove":
                self.known += 1
                move = words[1] if len(words) > 1 else ""
                if (self.ponders and len(words) == 4 and words[2] == "ponder"
                        and self.game.config.uci_position == "startpos"):
                    self.start_ponder(moves + [move, words[3]], clocks, limits, elapsed)
                return "move", move, elapsed

    def start_ponder(self, moves, clocks, limits, elapsed):
        """"go ponder" on the position after the expected reply, with the clocks as they will
        stand once the referee has charged this move."""
        after = dict(clocks)
        if limits.uses_clock():
            after[self.colour] += limits.increment - elapsed
        self.pondering = moves
        self.child.send(self.position_line(moves)
                        + self.go_line(after, limits).replace("go ", "go ponder ", 1))

    def last_move(self, moves, limits, clocks):
        """A "go" in the final position must answer without a move ("bestmove (none)" or
        "0000")."""
        if self.pondering is not None:
            self.end_ponder()
        self.child.send(self.position_line(moves) + self.go_line(clocks, limits))
        self.known = len(moves)
        deadline = time.monotonic() + ANSWER_SECONDS + (limits.per_move or 0)
        while True:
            words = self.read(deadline, "answering a go in the final position").split()
            if words and words[0] == "bestmove":
                if len(words) > 1 and words[1] not in ("(none)", "0000", "none"):
                    self.game.note_fault("illegal", self, "%s moved in a finished game: %s"
                                         % (self.name, words[1]))
                return

    def finish(self, result, extra_seconds):
        self.child.send("quit\n")
        self.drain(extra_seconds)



# ---------------------------------------------------------------------------------------------
# Strict mode: games from set-up positions, every line read as the protocol text says a GUI does

# Placements with kings and rooks at home, each played with every subset of its castling
# rights (so with rights the pieces' places would suggest and the position does not have).
CASTLING_PLACEMENTS = [
    ("r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R", "KQkq"),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "KQkq"),
    ("r3k2r/ppp2ppp/8/3pp3/3PP3/8/PPP2PPP/R3K2R", "KQkq"),
    # White has castled; Black's king and rooks are at home.
    ("r3k2r/pbppqppp/1pn2n2/4p3/2B1P3/2NP1N2/PPP2PPP/R2Q1RK1", "kq"),
]
# Positions with an en-passant square (a capture there legal, pinned, or not possible), with
# promotions near, and the set-ups that broke in GUIs.
OTHER_POSITIONS = [
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/2N2N2/PPP1PPPP/R1BQKB1R b KQkq d3 0 3",
    "rnbqkbnr/ppp1pppp/8/2PpP3/8/8/PP1P1PPP/RNBQKBNR w KQkq d6 0 3",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 2",
    "8/8/8/8/2pP4/8/8/2K1k3 b - d3 0 1",
    "r3k2r/8/8/8/3pP3/8/8/R3K2R b KQkq e3 0 1",
    "8/8/8/8/8/8/2Q1p1K1/k7 b - - 0 1",
    "3r4/2P4k/8/8/8/8/8/K7 w - - 0 1",
    "8/2P5/8/8/8/8/5p2/K6k w - - 0 40",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 12 60",
]


def strict_positions():
    """The set-up positions of strict games: every castling subset of each placement, with
    each side to move (where that side's opponent is not in check), then the others."""
    positions = []
    for placement, rights in CASTLING_PLACEMENTS:
        subsets = sorted({"".join(c for k, c in enumerate(rights) if mask >> k & 1)
                          for mask in range(1 << len(rights))}, key=lambda s: (len(s), s))
        for side in ("w", "b"):
            for subset in subsets:
                fen = "%s %s %s - 0 %d" % (placement, side, subset or "-", 9 + len(subset))
                try:
                    chess_rules.Board(fen)
                except chess_rules.IllegalPosition:
                    continue
                positions.append(fen)
    # Interleaved, so that a short run already meets each kind of position.
    others = list(OTHER_POSITIONS)
    mixed = []
    step = max(1, len(positions) // len(others))
    for k, fen in enumerate(positions):
        mixed.append(fen)
        if k % step == step - 1 and others:
            mixed.append(others.pop(0))
    return mixed + others


def edit_version(fen):
    """FEN as an edit block leaves it: every castling right whose king and rook are at home,
    no en-passant square, the fifty-move count at zero."""
    board = chess_rules.Board(fen)
    board.castling = "".join(
        right for right, (king, _, rook, _) in chess_rules.CASTLINGS.items()
        if board.squares.get(king) == ("K" if right.isupper() else "k") and
        board.squares.get(rook) == ("R" if right.isupper() else "r"))
    board.ep = None
    board.halfmoves = 0
    return board.fen()


def edit_block(fen, dummy_move):
    """The lines xboard sends to set FEN up on an engine without setboard: Black to move comes
    from the dummy move a2a3 before "edit" (force; a2a3; edit), or from xboard 4.9's "black"
    and a second "force" (force; black; force; edit)."""
    board = chess_rules.Board(fen)
    lines = ["force"]
    if not board.white:
        # The engine has just had "new": the dummy move is played from the start position.
        lines += ["a2a3"] if dummy_move else ["black", "force"]
    lines += ["edit", "#"]
    for white in (True, False):
        if not white:
            lines.append("c")
        for square, piece in sorted(board.squares.items()):
            if piece.isupper() == white:
                lines.append(piece.upper() + square)
    return lines + ["."]


class StrictXboardPlayer(XboardPlayer):
    """An xboard engine read the way the protocol text says a GUI reads it: any deviation is a
    fault of kind "protocol"; refusals of what the referee sends (only legal moves and
    commands the engine declared) are error lines."""

    def start(self, limits):
        self.spawn()
        self.child.send("xboard\nprotover 2\n")
        deadline = time.monotonic() + START_UP_SECONDS
        self.features = {}
        self.expect_refusal = None
        self.refusals = []
        while True:
            try:
                line = self.child.readline(deadline)
            except EOFError:
                raise Fault("crash", self, "%s ended while starting (%s)" % (
                    self.name, describe_status(self.child.exit_status(2))))
            if line is None:
                raise Fault("hang", self, "%s sent no 'feature done=1'" % self.name)
            if "feature" in line and not line.startswith("feature "):
                self.game.note_fault("protocol", self, "%s: %r: a feature line must begin with "
                                     "'feature'" % (self.name, line))
            if line.startswith("feature "):
                for name, value in re.findall(r'(\w+)=("[^"]*"|\S*)', line):
                    self.features[name] = value
                    if name != "done":
                        self.child.send("accepted %s\n" % name)
                if self.features.get("done") == "1":
                    break
        if self.features.get("setboard") != "1" and not self.game.by_edit:
            self.game.note_fault("protocol", self, "%s declares no setboard=1: a GUI sets the "
                                 "position up with edit, which cannot carry castling rights, "
                                 "the en-passant square or the move counts" % self.name)
        self.prefix = "usermove " if self.features.get("usermove") == "1" else ""
        lines = (self.cores_lines() + ["new", "random"] + limits.xboard_level() +
                 ["post", "hard", "easy"])
        self.child.send("".join(line + "\n" for line in lines))
        self.ping("starting")
        self.forced = False

    def screen(self, line):
        # After the result a GUI no longer takes moves or thinking from the engine.
        board = None if self.finished else self.game.board
        kind, value, faults = xboard_reader.read_line(line, board)
        if self.finished and kind in ("move", "thinking"):
            faults = []
        self.last = (kind, value)
        for fault in faults:
            self.game.note_fault("protocol", self, "%s: %s" % (self.name, fault))
        if kind in ("illegal", "error"):
            if self.expect_refusal is not None:
                self.refusals.append((kind, value, line))
            else:
                self.game.note_fault("error_line", self, "%s refuses: %r" % (self.name, line))
        elif kind == "result":
            self.claims.append((len(self.game.moves), value))
        elif kind == "draw":
            self.draw_offer = True
        elif kind == "thinking":
            self.game.thinking_lines += 1
        elif kind == "other" and (MATE_CLAIM.search(line) or DRAW_CLAIM.search(line)):
            self.claims.append((len(self.game.moves), line.strip()))

    def set_position(self, fen, moves, dummy_move):
        if self.game.by_edit:
            text = "".join(line + "\n" for line in edit_block(fen, dummy_move))
        else:
            text = "force\nsetboard %s\n" % fen
        self.child.send(text + "".join(self.prefix + m + "\n" for m in moves))
        self.forced = True
        self.known = len(moves)

    def answer_draw(self):
        self.draw_offer = False
        self.child.send("draw\n")
        self.ping("answering a draw offer")
        accepted, self.draw_offer = self.draw_offer, False
        return accepted

    def refuse(self, word, board):
        """Sends a move that is not legal; the engine must answer 'Illegal move: WORD' (or with
        a reason) before the pong, and play nothing."""
        self.expect_refusal = word
        self.refusals = []
        self.child.send(self.prefix + word + "\n")
        seen = self.ping("refusing an illegal move")
        self.expect_refusal = None
        if any(l.startswith("move") for l in seen):
            self.game.note_fault("protocol", self, "%s played after the illegal move %r: %r"
                                 % (self.name, word, seen))
        wanted = [r for r in self.refusals if r[0] == "illegal" and r[1] == word]
        if len(wanted) != 1 or len(self.refusals) != 1:
            self.game.note_fault("protocol", self, "%s answered the illegal move %r with %r, "
                                 "not one 'Illegal move: %s'" % (self.name, word, seen, word))
        self.game.refusals += 1

    def turn(self, moves, clocks, limits, deadline_seconds):
        pending = moves[self.known:]
        text = self.clock_lines(clocks, limits)
        if self.forced or not pending:
            text = "".join(self.prefix + m + "\n" for m in pending) + text + "go\n"
            self.forced = False
        else:
            text += self.prefix + pending[0] + "\n"
        self.known = len(moves)
        self.draw_offer = False
        self.child.send(text)
        started = time.monotonic()
        deadline = started + deadline_seconds
        while True:
            self.read(deadline, "thinking")
            elapsed = time.monotonic() - started
            kind, value = self.last
            if kind == "resign":
                return "resign", None, elapsed
            if kind == "move":
                self.known += 1
                return ("move", value, elapsed) if value else ("unreadable", None, elapsed)

    def last_move(self, moves, limits, clocks):
        pending = moves[self.known:]
        text = self.clock_lines(clocks, limits)
        text += "".join(self.prefix + m + "\n" for m in pending)
        if self.forced:
            text += "go\n"
        self.known = len(moves)
        self.game.pings += 1
        pong = "pong %d" % self.game.pings
        self.child.send(text + "ping %d\n" % self.game.pings)
        deadline = time.monotonic() + ANSWER_SECONDS
        while True:
            line = self.read(deadline, "answering the last move").strip()
            if line == pong:
                return
            if self.last[0] == "move":
                self.game.note_fault("illegal", self, "%s moved in a finished game: %r"
                                     % (self.name, line))
            if self.last[0] == "resign":
                self.claims.append((len(moves), "resign"))
                self.finished = True
                self.check_counters(self.drain(0))
                return


# ---------------------------------------------------------------------------------------------
# One game


class Game:
    def __init__(self, index, config, oracle):
        self.index = index
        self.config = config
        self.oracle = oracle
        self.start = time.monotonic()
        self.log = []
        self.moves = []
        self.opening = []
        self.position = None
        self.faults = []        # (kind, player name or "oracle", text)
        self.result = "*"
        self.reason = "unfinished"
        self.pings = 0
        self.engine_plies = 0
        self.draw_offers = 0
        self.longest = 0.0
        self.closest = None     # (seconds left, seconds taken, ply) of the tightest move
        self.start_fen = None    # a strict game's set-up position (None: the start position)
        self.board = None        # the same game on the referee's own board (strict games)
        self.by_edit = False     # the set-up sent as an edit block instead of setboard
        self.thinking_lines = 0
        self.refusals = 0
        self.draws_declined = 0
        self.cpus = None        # the cores its engines are pinned to (taskset -c), if any

    def note_fault(self, kind, player, text):
        self.faults.append((kind, player.name if player else "referee", text))

    def is_pawn(self, square):
        return (self.position.piece_at(square) or " ") in "Pp"

    def end(self, result, reason):
        self.result = result
        self.reason = reason

    def adjudicate(self, repetitions):
        """The referee's verdict on the current position, or None while the game goes on."""
        p = self.position
        winner = "Black" if p.side == "w" else "White"
        if not p.legal:
            if p.in_check:
                return ("1-0" if winner == "White" else "0-1"), "checkmate", "%s mates" % winner
            return "1/2-1/2", "stalemate", "Stalemate"
        if p.insufficient_material():
            return "1/2-1/2", "insufficient material", "Insufficient material"
        if p.halfmoves >= 100:
            return "1/2-1/2", "fifty moves", "50-move rule"
        if repetitions[p.repetition_key()] >= 3:
            return "1/2-1/2", "repetition", "Draw by repetition"
        return None

    def play(self):
        config = self.config
        limits = config.limits
        rng = random.Random("%s/%d" % (config.seed, self.index))
        protocols = config.pairing(self.index)
        a_white = self.index % 2 == 0
        colours = ("white", "black") if a_white else ("black", "white")
        players = {}
        if config.strict:
            self.start_fen = config.positions[self.index % len(config.positions)]
            # Every fourth game is set up by an edit block, as a GUI does for an engine without
            # setboard: the position made one an edit block can say.
            self.by_edit = self.index % 4 == 3
            if self.by_edit:
                self.start_fen = edit_version(self.start_fen)
        for label, protocol, command, colour in zip("AB", protocols, config.commands, colours):
            kind = XboardPlayer if protocol == "xboard" else UciPlayer
            if config.strict:
                kind = StrictXboardPlayer
            players[colour] = kind(label, protocol, command, colour, self)
        self.players = players
        self.protocols = protocols
        self.white, self.black = players["white"], players["black"]
        try:
            self._play(players, limits, rng)
        except Fault as fault:
            self.faults.append((fault.kind, fault.player.name if fault.player else "referee",
                                fault.text))
            if self.reason == "unfinished":
                self.reason = fault.kind
        except OracleError as error:
            self.faults.append(("oracle", "referee", str(error)))
            self.reason = "oracle error"
        finally:
            for player in players.values():
                player.cleanup()
        self.seconds = time.monotonic() - self.start
        return self

    def _play(self, players, limits, rng):
        for player in players.values():
            if player.protocol == "uci":
                player.start(limits, self.config.uci_options)
            else:
                player.start(limits)

        if self.config.strict:
            self.strict_opening(players, rng)
        else:
            # The opening: random legal plies that leave a playable position.
            plies = 0 if self.index % 5 == 4 else self.config.opening_plies
            self.position = self.oracle.query([])
            while len(self.opening) < plies:
                candidate = self.opening + [rng.choice(self.position.legal)]
                after = self.oracle.query(candidate)
                if after.legal:
                    self.opening, self.position = candidate, after
            self.moves = list(self.opening)
            for player in players.values():
                player.set_opening(self.moves)
        # A strict game's probes: an illegal move and a draw offer to the side to move, at
        # plies that differ from game to game.
        # (Games go in pairs with the colours swapped, so each engine meets both.)
        probe_ply = len(self.moves) + 1 + self.index // 2 % 5
        offer_plies = {len(self.moves) + 2 + self.index // 2 % 7, len(self.moves) + 31}

        repetitions = {self.position.repetition_key(): 1}
        base = limits.base if limits.uses_clock() else 0.0
        clocks = {"white": base, "black": base}
        margin = self.config.hang_margin
        while True:
            colour = "white" if self.position.side == "w" else "black"
            mover = players[colour]
            other = players["black" if colour == "white" else "white"]
            if other.draw_offer and mover.protocol == "xboard":
                other.draw_offer = False
                self.draw_offers += 1
                if mover.answer_draw():
                    return self.finish("1/2-1/2", "draw agreed", "Draw agreed")
            other.draw_offer = False
            if self.config.strict and len(self.moves) == probe_ply:
                mover.refuse(self.illegal_word(rng), self.before_last)
            if self.config.strict and len(self.moves) in offer_plies:
                # An opponent's offer, as a GUI passes it on; silence declines it.
                if mover.answer_draw():
                    return self.finish("1/2-1/2", "draw agreed", "Draw agreed")
                self.draws_declined += 1
            if limits.uses_clock():
                allowed = clocks[colour]
            elif limits.per_move is not None:
                allowed = limits.per_move
            else:
                allowed = None   # a fixed depth has no clock, only the hang limit
            wait = limits.depth_seconds if allowed is None else allowed + margin
            kind, move, elapsed = mover.turn(self.moves, clocks, limits, wait)
            self.longest = max(self.longest, elapsed)
            left = None if allowed is None else allowed - elapsed
            if left is not None and (self.closest is None or left < self.closest[0]):
                self.closest = (left, elapsed, len(self.moves) + 1)
            if allowed is not None and elapsed > allowed + self.config.grace:
                self.note_fault("time", mover, "%s took %.3f s with %.3f s on its clock at ply %d"
                                % (mover.name, elapsed, allowed, len(self.moves) + 1))
                winner = "0-1" if colour == "white" else "1-0"
                return self.finish(winner, "time", "%s loses on time" % colour.capitalize())
            if limits.uses_clock():
                clocks[colour] += limits.increment - elapsed
            if kind == "resign":
                mover.finished = True
                mover.check_counters(mover.drain(0))
                winner = "0-1" if colour == "white" else "1-0"
                return self.finish(winner, "resignation", "%s resigns" % colour.capitalize())
            if kind == "unreadable":
                winner = "0-1" if colour == "white" else "1-0"
                return self.finish(winner, "unreadable move", "Unreadable move by %s" % colour)
            if move not in self.position.legal:
                self.note_fault("illegal", mover, "%s played %r at ply %d; legal: %s"
                                % (mover.name, move, len(self.moves) + 1,
                                   " ".join(sorted(self.position.legal))))
                winner = "0-1" if colour == "white" else "1-0"
                return self.finish(winner, "illegal move", "Illegal move by %s" % colour)
            self.moves.append(move)
            self.engine_plies += 1
            self.advance(move)
            key = self.position.repetition_key()
            repetitions[key] = repetitions.get(key, 0) + 1
            verdict = self.adjudicate(repetitions)
            if verdict:
                result, reason, text = verdict
                if reason in ("checkmate", "stalemate"):
                    other.last_move(self.moves, limits, clocks)
                return self.finish(result, reason, text)
            if len(self.moves) >= self.config.max_plies:
                return self.finish("1/2-1/2", "ply limit", "Adjudicated at the ply limit")

    def advance(self, move):
        """The game one move on: the oracle's position, and in strict games the referee's
        own board, which must agree with it."""
        self.position = self.oracle.query(self.moves, self.start_fen)
        if self.board is None:
            return
        self.before_last = self.board
        self.board = self.board.after(move)
        mine = self.board.fen().split()[:3]
        theirs = self.position.fen.split()[:3]
        if mine != theirs:
            raise OracleError("the referee's board %s and Stockfish's %s differ after %s"
                              % (" ".join(mine), " ".join(theirs), " ".join(self.moves)))

    def strict_opening(self, players, rng):
        """Sets the game's position up on both engines (setboard, or an edit block); in every
        other pair of games the referee plays the first move itself, a castling or an
        en-passant capture where one is legal, which both engines must take in."""
        self.board = chess_rules.Board(self.start_fen)
        self.before_last = self.board
        self.position = self.oracle.query([], self.start_fen)
        special = [m for m in self.board.legal_moves()
                   if self.board.squares[m[:2]] in "Kk" and abs(ord(m[0]) - ord(m[2])) == 2
                   or self.board.squares[m[:2]] in "Pp" and m[2:4] == self.board.ep]
        if special and self.index // 2 % 2 == 1:
            self.opening = [rng.choice(sorted(special))]
        for player in players.values():
            player.set_position(self.start_fen, self.opening, self.index // 4 % 2 == 1)
        self.moves = []
        for move in self.opening:
            self.moves.append(move)
            self.advance(move)

    def illegal_word(self, rng):
        """A move in coordinates that is not legal for the side whose move the engine waits
        for (the position before the last move): a piece of that side sent where it cannot
        go."""
        board = self.before_last
        legal = set(board.legal_moves())
        own = sorted(s for s, p in board.squares.items() if board.own(p, board.white))
        targets = [f + r for f in chess_rules.FILES for r in "12345678"]
        while True:
            word = rng.choice(own) + rng.choice(targets)
            if word[:2] != word[2:] and word not in legal and \
                    not any(m.startswith(word) for m in legal):
                return word

    def finish(self, result, reason, text):
        self.end(result, reason)
        extra = max(self.config.limits.base or 0, self.config.limits.per_move or 0)
        for player in self.players.values():
            if not player.finished:
                player.finished = True
                player.finish("%s {%s}" % (result, text), extra)
        self.check_claims()

    def check_claims(self):
        """An announced result must agree with the referee's: a mate only after checkmate (and
        with the right winner when named), a stalemate only after one, a draw only in a drawn
        game, and none at all while the game went on."""
        final = len(self.moves)
        for player in self.players.values():
            for ply, line in player.claims:
                wrong = None
                if ply < final:
                    wrong = "at ply %d, and the game went on to ply %d" % (ply, final)
                elif line == "resign":
                    # Giving up a game already lost is harmless; any other is not.
                    lost = self.result == ("0-1" if player.colour == "white" else "1-0")
                    if not lost:
                        wrong = "after the game ended by %s" % self.reason
                elif MATE_CLAIM.search(line):
                    if self.reason != "checkmate":
                        wrong = "but the game ended by %s" % self.reason
                    elif line.startswith(("1-0", "0-1")) and not line.startswith(self.result):
                        wrong = "but the result is %s" % self.result
                elif STALEMATE_WORD.search(line) and self.reason != "stalemate":
                    wrong = "but the game ended by %s" % self.reason
                elif self.result != "1/2-1/2":
                    wrong = "but the result is %s" % self.result
                if wrong:
                    self.note_fault("false_claim", player, "%s announced %r %s"
                                    % (player.name, line, wrong))

    def summary_line(self):
        pairing = "%s-%s" % (self.white.protocol, self.black.protocol)
        faults = "; ".join("%s %s: %s" % (kind, who, text) for kind, who, text in self.faults[:4])
        if len(self.faults) > 4:
            faults += "; and %d more (the game's log has them all)" % (len(self.faults) - 4)
        return "game %d %s white=%s black=%s %s %s, %d plies, %.1f s%s\n  moves: %s" % (
            self.index + 1, pairing, self.white.label, self.black.label, self.result,
            self.reason, len(self.moves), self.seconds, ("; FAULTS: " + faults) if faults else "",
            " ".join(self.moves))


# ---------------------------------------------------------------------------------------------
# The run


class Config:
    PAIRINGS = {"xboard": [("xboard", "xboard")], "uci": [("uci", "uci")],
                "mixed": [("xboard", "uci"), ("uci", "xboard")],
                "all": [("xboard", "xboard"), ("uci", "uci"), ("xboard", "uci"),
                        ("uci", "xboard")]}

    def __init__(self, args):
        # The engines run in directories of their own, so a relative path has to be resolved.
        self.commands = tuple([os.path.abspath(c[0]) if os.sep in c[0] else c[0]] + c[1:]
                              for c in (args.engine_a or [args.engine],
                                        args.engine_b or [args.engine]))
        self.protocol = "xboard" if args.strict else args.protocol
        self.strict = args.strict
        self.positions = strict_positions() if args.strict else []
        self.seed = args.seed
        self.opening_plies = args.opening_plies
        self.hang_margin = args.hang_margin
        self.grace = args.grace
        self.max_plies = args.max_plies
        self.uci_options = [tuple(o.split("=", 1)) for o in args.uci_option]
        # --threads: the searching threads of every engine, by "cores" (xboard) or the Threads
        # option (UCI), as GUIs set them.
        self.threads = args.threads
        if args.threads:
            self.uci_options.append(("Threads", str(args.threads)))
        self.uci_position = args.uci_position
        self.ponder_labels = {"none": "", "a": "A", "b": "B", "both": "AB"}[args.ponder]
        self.cpu_sets = args.cpu_sets.split() if args.cpu_sets else []
        if args.depth is not None:
            self.limits = Limits(depth=args.depth, depth_seconds=args.depth_seconds)
        elif args.st is not None:
            self.limits = Limits(per_move=args.st)
        else:
            base, increment = Limits.parse_clock(args.tc)
            self.limits = Limits(base=base, increment=increment)

    def pairing(self, index):
        # Colours alternate from game to game, so the pairings go in pairs of games.
        choices = self.PAIRINGS[self.protocol]
        return choices[(index // 2) % len(choices)]


def find_stockfish(given):
    if given:
        return shlex.split(given)
    for place in STOCKFISH_PLACES:
        if os.access(place, os.X_OK):
            return [place]
    found = shutil.which("stockfish")
    return [found] if found else None


def build_parser():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default=DEFAULT_ENGINE, help="the engine binary")
    parser.add_argument("--engine-a", type=shlex.split,
                        help="command of engine A (default: --engine)")
    parser.add_argument("--engine-b", type=shlex.split,
                        help="command of engine B (default: --engine)")
    parser.add_argument("--games", "-n", type=int, default=20)
    parser.add_argument("-j", "--jobs", type=int, default=4, help="games played side by side")
    parser.add_argument("--protocol", choices=sorted(Config.PAIRINGS), default="all",
                        help="xboard, uci, mixed (A and B on different protocols), all")
    parser.add_argument("--tc", default="1+0.1", help="clock: BASE+INC in seconds (or M:SS+INC)")
    parser.add_argument("--st", type=float, help="fixed seconds per move instead of a clock")
    parser.add_argument("--depth", type=int, help="fixed depth instead of a clock")
    parser.add_argument("--depth-seconds", type=float, default=120.0,
                        help="with --depth: the time after which a move counts as hung")
    parser.add_argument("--hang-margin", type=float, default=10.0,
                        help="seconds beyond the clock before a silent engine counts as hung")
    parser.add_argument("--grace", type=float, default=0.0,
                        help="seconds a move may run over the clock before it loses on time, as a "
                             "GUI's time margin (default 0)")
    parser.add_argument("--strict", action="store_true",
                        help="xboard games from set-up positions (setboard, some by edit), every "
                             "line read as the protocol text says a GUI does")
    parser.add_argument("--opening-plies", type=int, default=4)
    parser.add_argument("--max-plies", type=int, default=1000)
    parser.add_argument("--seed", default="zorvani")
    parser.add_argument("--uci-option", action="append", default=[], metavar="NAME=VALUE",
                        help="setoption for UCI engines that offer the option")
    parser.add_argument("--threads", type=int, default=0,
                        help="threads for every engine: xboard 'cores N', UCI option Threads")
    parser.add_argument("--uci-position", choices=("startpos", "fen"), default="startpos",
                        help="how UCI engines get the position: the start and all moves of the "
                             "game (as most GUIs send it), or the FEN of the position alone")
    parser.add_argument("--ponder", choices=("none", "a", "b", "both"), default="none",
                        help="which engines think on the opponent's time")
    parser.add_argument("--cpu-sets", metavar="'0,1 2,3 ...'",
                        help="one core list per game slot (at least --jobs of them): the two "
                             "engines of a game run pinned to its slot's cores")
    parser.add_argument("--stockfish", help="the oracle's command (default: find stockfish)")
    parser.add_argument("--out", help="directory for report.txt, games.txt and fault logs")
    parser.add_argument("--keep-logs", action="store_true",
                        help="keep the protocol log of every game, not only of those with faults")
    parser.add_argument("--quiet", action="store_true", help="only the summary")
    return parser


def main(argv=None):
    args = build_parser().parse_args(argv)

    stockfish = find_stockfish(args.stockfish)
    if not stockfish:
        print("soak: SKIPPED, Stockfish (Debian package stockfish) is not installed")
        return SKIP_STATUS
    config = Config(args)
    if config.cpu_sets and len(config.cpu_sets) < args.jobs:
        print("soak: --cpu-sets names %d sets for %d game slots"
              % (len(config.cpu_sets), args.jobs))
        return 2
    for command in config.commands:
        if not (os.access(command[0], os.X_OK) or shutil.which(command[0])):
            print("soak: no engine %s (make build first)" % command[0])
            return 2

    local = threading.local()
    oracles = []
    oracles_lock = threading.Lock()

    free_cpu_sets = list(config.cpu_sets)

    def play(index):
        if not hasattr(local, "oracle"):
            local.oracle = Oracle(stockfish)
            with oracles_lock:
                oracles.append(local.oracle)
                local.cpus = free_cpu_sets.pop(0) if free_cpu_sets else None
        game = Game(index, config, local.oracle)
        game.cpus = local.cpus
        return game.play()

    if args.out:
        os.makedirs(args.out, exist_ok=True)
    started = time.monotonic()
    games = []
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(play, i) for i in range(args.games)]
        for future in as_completed(futures):
            game = future.result()
            games.append(game)
            if game.faults:
                print(game.summary_line().split("\n")[0], flush=True)
            if args.out and (game.faults or args.keep_logs):
                folder = "faults" if game.faults else "logs"
                os.makedirs(os.path.join(args.out, folder), exist_ok=True)
                with open(os.path.join(args.out, folder, "game-%d.log" % (game.index + 1)),
                          "w") as f:
                    f.write(game.summary_line() + "\n\n" +
                            "".join("%s %s: %s\n" % fault for fault in game.faults) + "\n" +
                            "\n".join(game.log) + "\n")
            if not game.faults and not args.quiet and len(games) % max(1, args.games // 10) == 0:
                print("soak: %d of %d games played" % (len(games), args.games), flush=True)
    for oracle in oracles:
        oracle.close()
    elapsed = time.monotonic() - started

    games.sort(key=lambda g: g.index)
    summary = summarize(games, config, elapsed)
    print(summary)
    if args.out:
        with open(os.path.join(args.out, "games.txt"), "w") as f:
            f.write("".join(g.summary_line() + "\n" for g in games))
        with open(os.path.join(args.out, "report.txt"), "w") as f:
            f.write(" ".join(shlex.quote(a) for a in [sys.argv[0]] + (argv or sys.argv[1:])) + "\n")
            f.write(summary + "\n")
    failed = any(g.faults for g in games)
    return 1 if failed else 0


def summarize(games, config, elapsed):
    counts = {kind: 0 for kind in FAULT_KINDS}
    counts["oracle"] = 0
    for game in games:
        for kind, _, _ in game.faults:
            counts[kind] = counts.get(kind, 0) + 1
    plies = sum(len(g.moves) for g in games)
    engine_plies = sum(g.engine_plies for g in games)
    results = {}
    reasons = {}
    for game in games:
        results[game.result] = results.get(game.result, 0) + 1
        reasons[game.reason] = reasons.get(game.reason, 0) + 1
    pairings = {}
    for game in games:
        key = "%s-%s" % (game.white.protocol, game.black.protocol)
        pairings[key] = pairings.get(key, 0) + 1
    a_score = sum(1 if (g.result == "1-0") == (g.white.label == "A") else 0
                  for g in games if g.result in ("1-0", "0-1"))
    lines = [
        "soak: %d games, %d plies (%d by the engines), %d illegal, %d hangs, %d crashes, "
        "%d time losses, %d error lines, %d false claims, %d counter faults in %.0f s"
        % (len(games), plies, engine_plies, counts["illegal"], counts["hang"], counts["crash"],
           counts["time"], counts["error_line"], counts["false_claim"], counts["counters"],
           elapsed),
        "  time control %s%s%s, pairings %s, %s"
        % (config.limits.describe(),
           " (grace %g s)" % config.grace if config.grace else "",
           ", pondering: %s" % " and ".join(config.ponder_labels) if config.ponder_labels else "",
           ", ".join("%s %d" % kv for kv in sorted(pairings.items())),
           "from set-up positions" if config.strict else
           "openings of %d random plies" % config.opening_plies),
        "  results: %s; A won %d, B won %d, draws %d"
        % (", ".join("%s %d" % kv for kv in sorted(results.items())), a_score,
           sum(1 for g in games if g.result in ("1-0", "0-1")) - a_score,
           results.get("1/2-1/2", 0)),
        "  endings: %s" % ", ".join("%s %d" % kv for kv in sorted(reasons.items())),
        "  draw offers passed on: %d" % sum(g.draw_offers for g in games),
    ]
    if config.strict:
        by_edit = sum(1 for g in games if g.by_edit)
        head, tail = lines[0].rsplit(" in ", 1)
        lines[0] = "%s, %d protocol faults in %s" % (head, counts["protocol"], tail)
        lines.append("  strict: %d set-up positions (%d games by setboard, %d by edit), %d "
                     "thinking lines read and replayed, %d illegal moves refused, %d draw "
                     "offers declined by silence"
                     % (len({g.start_fen for g in games}), len(games) - by_edit, by_edit,
                        sum(g.thinking_lines for g in games), sum(g.refusals for g in games),
                        sum(g.draws_declined for g in games)))
    if games:
        longest = max(games, key=lambda g: g.longest)
        text = "  longest move %.3f s (game %d)" % (longest.longest, longest.index + 1)
        tight = [g for g in games if g.closest]
        if tight:
            game = min(tight, key=lambda g: g.closest[0])
            left, taken, ply = game.closest
            text += "; tightest: %.3f s left after a move of %.3f s (game %d, ply %d)" % (
                left, taken, game.index + 1, ply)
        lines.append(text)
    if counts["oracle"]:
        lines.append("  oracle errors: %d" % counts["oracle"])
    return "\n".join(lines)


if __name__ == "__main__":
    sys.exit(main())
