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

FAULT_KINDS = ("illegal", "hang", "crash", "time", "error_line", "false_claim", "counters")
FAULT_NAMES = {"illegal": "illegal", "hang": "hangs", "crash": "crashes", "time": "time losses",
               "error_line": "error lines", "false_claim": "false claims",
               "counters": "counter faults"}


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

    def query(self, moves):
        if self.child is None or self.child.process.poll() is not None:
            self._start()
        position = "position startpos" + (" moves " + " ".join(moves) if moves else "")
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

    @property
    def name(self):
        return "%s(%s,%s)" % (self.colour, self.label, self.protocol)

    def spawn(self):
        self.child = Child(self.command, self.directory, self.colour, self.game.log,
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
    def start(self, limits):
        self.spawn()
        self.child.send("xboard\nprotover 2\n")
        deadline = time.monotonic() + START_UP_SECONDS
        while not re.match(r"^feature\b.*\bdone=1\b", self.read(deadline, "starting")):
            pass
        lines = ["new", "random"] + limits.xboard_level() + ["post", "hard", "easy", "computer"]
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

    def turn(self, moves, clocks, limits, deadline_seconds):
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
                return "move", words[1] if len(words) > 1 else "", elapsed

    def last_move(self, moves, limits, clocks):
        """A "go" in the final position must answer without a move ("bestmove (none)" or
        "0000")."""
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
        for label, protocol, command, colour in zip("AB", protocols, config.commands, colours):
            kind = XboardPlayer if protocol == "xboard" else UciPlayer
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
            if move not in self.position.legal:
                self.note_fault("illegal", mover, "%s played %r at ply %d; legal: %s"
                                % (mover.name, move, len(self.moves) + 1,
                                   " ".join(sorted(self.position.legal))))
                winner = "0-1" if colour == "white" else "1-0"
                return self.finish(winner, "illegal move", "Illegal move by %s" % colour)
            self.moves.append(move)
            self.engine_plies += 1
            self.position = self.oracle.query(self.moves)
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
        faults = "; ".join("%s %s: %s" % (kind, who, text) for kind, who, text in self.faults)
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
        self.protocol = args.protocol
        self.seed = args.seed
        self.opening_plies = args.opening_plies
        self.hang_margin = args.hang_margin
        self.grace = args.grace
        self.max_plies = args.max_plies
        self.uci_options = [tuple(o.split("=", 1)) for o in args.uci_option]
        self.uci_position = args.uci_position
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
    parser.add_argument("--opening-plies", type=int, default=4)
    parser.add_argument("--max-plies", type=int, default=1000)
    parser.add_argument("--seed", default="zorvani")
    parser.add_argument("--uci-option", action="append", default=[], metavar="NAME=VALUE",
                        help="setoption for UCI engines that offer the option")
    parser.add_argument("--uci-position", choices=("startpos", "fen"), default="startpos",
                        help="how UCI engines get the position: the start and all moves of the "
                             "game (as most GUIs send it), or the FEN of the position alone")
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
    for command in config.commands:
        if not (os.access(command[0], os.X_OK) or shutil.which(command[0])):
            print("soak: no engine %s (make build first)" % command[0])
            return 2

    local = threading.local()
    oracles = []
    oracles_lock = threading.Lock()

    def play(index):
        if not hasattr(local, "oracle"):
            local.oracle = Oracle(stockfish)
            with oracles_lock:
                oracles.append(local.oracle)
        return Game(index, config, local.oracle).play()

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
                    f.write(game.summary_line() + "\n\n" + "\n".join(game.log) + "\n")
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
        "  time control %s%s, pairings %s, openings of %d random plies"
        % (config.limits.describe(),
           " (grace %g s)" % config.grace if config.grace else "",
           ", ".join("%s %d" % kv for kv in sorted(pairings.items())), config.opening_plies),
        "  results: %s; A won %d, B won %d, draws %d"
        % (", ".join("%s %d" % kv for kv in sorted(results.items())), a_score,
           sum(1 for g in games if g.result in ("1-0", "0-1")) - a_score,
           results.get("1/2-1/2", 0)),
        "  endings: %s" % ", ".join("%s %d" % kv for kv in sorted(reasons.items())),
        "  draw offers passed on: %d" % sum(g.draw_offers for g in games),
    ]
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
