#!/usr/bin/env python3
"""Plays Zorvani against Fairy-Max in the real xboard GUI, headless, and judges the games.

Each xboard instance runs on its own virtual X display (Xvfb) in match mode; several instances
can play side by side to shorten the wall time, the odd ones with Zorvani starting as White,
the even ones as Black (xboard alternates the colours from game to game within an instance).
Both engines start through engine_wrapper.py, which records how each process ended.

When every instance has finished (or stalled, or run out of time) the runner reads xboard's PGN,
its debug log (every protocol line with millisecond stamps) and the wrappers' records, and fails
on: a game that does not end by a chess result; any "illegal" from xboard or in the PGN; an
"Illegal move" claim or an error line from an engine; a move of Zorvani's that xboard did not
pass on as played; an engine that exits or is killed during a game, or hangs after "quit";
Zorvani losing on time; allocation counters that are not 0 when Zorvani ends. A game spoilt by
the opponent (a crash, or its own flag falling) is void and noted as the opponent's fault. A
PNG screenshot of the final board is saved next to the PGN.

Without xboard, Xvfb or Fairy-Max the match is skipped (exit status 77) with a message naming
the missing Debian package; with CI=true in the environment a missing package is a failure.
"""

import argparse
import datetime
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SKIP_STATUS = 77
QUIT_GRACE_SECONDS = 2.0   # the wrapper's allowance for an engine to end after "quit"
HERE = os.path.dirname(os.path.abspath(__file__))
WRAPPER = os.path.join(HERE, "engine_wrapper.py")

# Termination texts of xboard that a proper game can end with (checked after the bad ones).
CHESS_ENDINGS = re.compile(
    r"mates|checkmate|stalemate|resign|draw agreed|agreed|repetition|50-move|fifty|"
    r"insufficient|mating material|trivial draw|bare king|game too long|adjudication|draw by",
    re.IGNORECASE)
# Texts that say the game did not end by chess, whatever the result tag says.
NON_CHESS_ENDINGS = re.compile(
    r"on time|flag|forfeit|false|illegal|invalid|exit|crash|abort|unfinished|disconnect|"
    r"killed|no response|stalled",
    re.IGNORECASE)

# No move may take more than an eighth of the clock Zorvani had when it began (its hard time
# limit sees to that); the slack covers the way through pipes, the wrapper and xboard.
CLOCK_SHARE = 8
THINK_SLACK_MS = 500

COORDINATE_MOVE = re.compile(r"^(?:usermove )?([a-h][1-8][a-h][1-8][qrbnk]?)$")
ENGINE_LINE = re.compile(r"(\d+) ([<>])(first|second)\s?: ")
COUNTER_LINE = re.compile(r"^Allocated (move lists|path moves): (-?\d+)\s*$")


# ---------------------------------------------------------------------------------------------
# Prerequisites


def find_program(name, extra_dirs=("/usr/games",)):
    found = shutil.which(name)
    if found:
        return found
    for d in extra_dirs:
        candidate = os.path.join(d, name)
        if os.access(candidate, os.X_OK):
            return candidate
    return None


def find_imagemagick_convert():
    """ImageMagick's convert, found by its Debian path first: another program named "convert"
    earlier on PATH would not understand xwd input."""
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert", "/usr/bin/magick"):
        if os.access(candidate, os.X_OK):
            return candidate
    return shutil.which("magick")


def check_prerequisites(args):
    """Returns (programs, missing) where missing lists (package, reason) pairs."""
    programs = {
        "xboard": find_program("xboard"),
        "Xvfb": find_program("Xvfb"),
        "opponent": args.opponent if os.access(args.opponent, os.X_OK) else None,
        "xwd": find_program("xwd"),
        "convert": find_imagemagick_convert(),
        "polyglot": find_program("polyglot"),
    }
    missing = []
    if not programs["xboard"]:
        missing.append(("xboard", "the xboard program is not installed"))
    if not programs["Xvfb"]:
        missing.append(("xvfb", "the Xvfb virtual display is not installed"))
    if not programs["opponent"]:
        package = next((p for p in ("fairymax", "hoichess") if p in args.opponent),
                       os.path.basename(args.opponent))
        missing.append((package, f"the opponent {args.opponent} is not installed"))
    if getattr(args, "uci", False) and not programs["polyglot"]:
        missing.append(("polyglot", "polyglot, the UCI adapter, is not installed"))
    return programs, missing


# ---------------------------------------------------------------------------------------------
# Running the instances


class Instance:
    def __init__(self, number, games, zorvani_starts_black, out_dir):
        self.number = number
        self.games = games
        self.zorvani_starts_black = zorvani_starts_black
        self.dir = os.path.join(out_dir, f"instance-{number}")
        self.pgn = os.path.join(self.dir, "games.pgn")
        self.debug = os.path.join(self.dir, "xboard-debug.txt")
        self.logs = os.path.join(self.dir, "engines")
        self.screenshot = os.path.join(self.dir, "final.png")
        self.xvfb = None
        self.xboard = None
        self.display = None
        self.started = None
        self.finished = None
        self.outcome = None         # "completed", "xboard exited", "stalled", "timed out"
        self.notes = []


def start_xvfb(xvfb_path, log_path):
    """Starts Xvfb on a free display (it picks one and reports it through -displayfd)."""
    read_end, write_end = os.pipe()
    log = open(log_path, "wb")
    process = subprocess.Popen(
        [xvfb_path, "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
         "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    os.set_blocking(read_end, False)
    while time.monotonic() < deadline and not number.endswith(b"\n"):
        try:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
        except BlockingIOError:
            if process.poll() is not None:
                break
            time.sleep(0.05)
    os.close(read_end)
    if not number.strip().isdigit():
        process.kill()
        raise RuntimeError(f"Xvfb did not report a display (see {log_path})")
    return process, ":" + number.strip().decode()


def wrapped_command(log_dir, name, quit_mode, command):
    return " ".join([sys.executable, WRAPPER, "--log-dir", log_dir, "--name", name,
                     "--quit-mode", quit_mode, "--"] + command)


def polyglot_command(instance, programs, args):
    """The first engine's command in UCI mode: polyglot, itself wrapped, starting Zorvani
    (wrapped too, so each process's end is recorded) from an ini file. polyglot hands the
    engine command to wordexp, so it may hold blanks; its log keeps the UCI conversation."""
    zorvani = wrapped_command(instance.logs, "zorvani", "forward", [args.engine] + args.engine_arg)
    ini = os.path.join(instance.dir, "polyglot.ini")
    with open(ini, "w") as f:
        f.write("[PolyGlot]\n"
                f"EngineDir = {os.path.join(instance.dir, 'zorvani-dir')}\n"
                f"EngineCommand = {zorvani}\n"
                "Log = true\n"
                f"LogFile = {os.path.join(instance.dir, 'polyglot.log')}\n"
                "Resign = false\n"
                "[Engine]\n")
    return wrapped_command(instance.logs, "polyglot", "forward", [programs["polyglot"], ini])


def start_xboard(instance, programs, args):
    for sub in ("zorvani-dir", "opponent-dir", "home", "engines"):
        os.makedirs(os.path.join(instance.dir, sub), exist_ok=True)
    for path in [args.engine] + args.engine_arg + [instance.dir, sys.executable]:
        if re.search(r"\s", path):
            raise RuntimeError(f"xboard splits engine commands at blanks: {path!r}")
    zorvani_quit_mode = ("forward" if args.plain_engine else
                         "alternate-eof-first" if instance.number % 2 else "alternate-quit-first")
    if args.uci:
        first = polyglot_command(instance, programs, args)
    else:
        first = wrapped_command(instance.logs, "zorvani", zorvani_quit_mode,
                                [args.engine] + args.engine_arg)
    second = wrapped_command(instance.logs, "opponent", "forward",
                             [programs["opponent"]] + args.opponent_arg)
    # The even instances start every game from the opening, which xboard tells both engines
    # move by move (Zorvani in force mode), under-promotions included.
    opening = []
    if args.opening and (instance.number % 2 == 0 or args.opening_everywhere):
        opening = ["-loadGameFile", os.path.abspath(args.opening), "-loadGameIndex", "1"]
    # A loaded position reaches an engine by setboard, or as an edit block when it declares
    # setboard=0 (after "a2a3" or "black" when Black is to move).
    if args.position:
        opening += ["-loadPositionFile", os.path.abspath(args.position), "-loadPositionIndex", "1"]
    command = [
        programs["xboard"],
        "-fcp", first, "-fd", os.path.join(instance.dir, "zorvani-dir"),
        "-scp", second, "-sd", os.path.join(instance.dir, "opponent-dir"),
        "-firstComputerString", "", "-secondComputerString", "",
        "-matchMode", "true", "-matchGames", str(instance.games),
        "-firstPlaysBlack", "true" if instance.zorvani_starts_black else "false",
        "-tc", args.tc] + (["-mps", str(args.mps)] if args.mps else ["-inc", f"{args.inc:g}"]) + [
        "-saveGameFile", instance.pgn, "-pgnExtendedInfo", "true"] + opening + [
        "-debugMode", "true", "-nameOfDebugFile", instance.debug,
        # Unattended: nothing waits for a click while games run, clocks are enforced, every
        # claim and every game end is checked by xboard itself.
        "-autoCallFlag", "true", "-testClaims", "true", "-checkMates", "true",
        "-testLegality", "true", "-materialDraws", "true", "-trivialDraws", "false",
        "-ruleMoves", "50", "-repeatsToDraw", "3",
        "-adjudicateDrawMoves", str(args.max_moves),
        "-popupMoveErrors", "false",
        "-ponderNextMove", "true" if getattr(args, "ponder", False) else "false",
        "-matchPause", "1000", "-delayAfterQuit", "3",
        "-saveSettingsOnExit", "false", "-soundProgram", "true",
        # The match-score box keeps xboard and its final board on screen for the screenshot;
        # the runner closes xboard afterwards.
        "-popupExitMessage", "true",
    ]
    environment = dict(os.environ, DISPLAY=instance.display, HOME=os.path.join(instance.dir, "home"))
    log = open(os.path.join(instance.dir, "xboard-output.txt"), "wb")
    instance.xboard = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, env=environment,
                                       cwd=instance.dir, start_new_session=True)
    with open(os.path.join(instance.dir, "xboard-command.json"), "w") as f:
        json.dump(command, f, indent=1)


def take_screenshot(instance, programs):
    if not programs["xwd"] or not programs["convert"]:
        instance.notes.append("no screenshot: xwd (x11-apps) or convert (imagemagick) missing")
        return False
    try:
        shot = subprocess.run([programs["xwd"], "-root", "-silent", "-display", instance.display],
                              capture_output=True, timeout=30, check=True).stdout
        subprocess.run([programs["convert"], "xwd:-", "-trim", "+repage",
                        "png:" + instance.screenshot], input=shot, capture_output=True,
                       timeout=60, check=True)
        return True
    except (subprocess.SubprocessError, OSError) as error:
        instance.notes.append(f"screenshot failed: {error}")
        return False


def count_finished_games(pgn_path):
    if not os.path.exists(pgn_path):
        return 0
    with open(pgn_path, encoding="latin-1") as f:
        return len(re.findall(r'^\[Result "(?:1-0|0-1|1/2-1/2|\*)"\]', f.read(), re.MULTILINE))


def stop_process_group(process, grace):
    """Asks the group's leader to end (xboard then says "quit" to its engines itself), and
    kills whatever of the group is left after the grace time."""
    if process is None:
        return
    if process.poll() is None:
        try:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    # The engine wrappers are in the same group; they finish their records once their
    # engines have gone, which takes at most their own grace time.
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and group_alive(process.pid):
        time.sleep(0.1)
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    process.wait()


def group_alive(group):
    try:
        os.killpg(group, 0)
        return True
    except (ProcessLookupError, PermissionError):
        return False


def run_instances(instances, programs, args):
    start = time.monotonic()
    for instance in instances:
        instance.xvfb, instance.display = start_xvfb(programs["Xvfb"],
                                                     os.path.join(instance.dir, "xvfb.txt"))
        start_xboard(instance, programs, args)
        instance.started = time.monotonic()

    last_growth = {i.number: (time.monotonic(), -1) for i in instances}
    while any(i.outcome is None for i in instances):
        time.sleep(0.5)
        now = time.monotonic()
        for instance in instances:
            if instance.outcome is not None:
                continue
            size = os.path.getsize(instance.debug) if os.path.exists(instance.debug) else 0
            if size != last_growth[instance.number][1]:
                last_growth[instance.number] = (now, size)
            if count_finished_games(instance.pgn) >= instance.games:
                instance.outcome = "completed"
                time.sleep(1.5)   # let xboard draw the last move and its exit message
            elif instance.xboard.poll() is not None:
                instance.outcome = "xboard exited"
                instance.notes.append(f"xboard ended early with status {instance.xboard.returncode}")
            elif now - last_growth[instance.number][0] > args.stall_seconds:
                instance.outcome = "stalled"
                instance.notes.append(f"nothing happened for {args.stall_seconds} s")
            elif now - start > args.timeout:
                instance.outcome = "timed out"
                instance.notes.append(f"match not finished after {args.timeout} s")
            else:
                continue
            if instance.xboard.poll() is None:
                take_screenshot(instance, programs)
            instance.finished = time.monotonic()
            stop_process_group(instance.xboard, grace=15)
            stop_process_group(instance.xvfb, grace=5)
    return time.monotonic() - start


# ---------------------------------------------------------------------------------------------
# Reading the results


def parse_pgn(path):
    """Returns the games of a PGN file as dicts: tags, movetext, termination text, moves."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="latin-1") as f:
        text = f.read()
    games = []
    for chunk in re.split(r"\n(?=\[Event )", text.strip()):
        if not chunk.strip():
            continue
        tags = dict(re.findall(r'^\[(\w+) "(.*)"\]\s*$', chunk, re.MULTILINE))
        movetext = "\n".join(l for l in chunk.splitlines() if not l.startswith("["))
        flat = " ".join(movetext.split())
        ending = re.search(r"\{([^{}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", flat)
        numbers = re.findall(r"(?:^|\s)(\d+)\.(?!\d)", re.sub(r"\{[^}]*\}", " ", flat))
        games.append({
            "tags": tags, "movetext": movetext, "result": tags.get("Result", "?"),
            "termination": ending.group(1) if ending else "",
            "moves": int(numbers[-1]) if numbers else 0,
        })
    return games


def read_debug_log(path):
    """Splits xboard's debug log into events: (line number, ms or None, kind, who, text).

    kind is "send" (xboard to engine), "recv" (engine to xboard) or "xboard" (xboard's own
    lines and the continuation lines of multi-line sends)."""
    events = []
    if not os.path.exists(path):
        return events
    with open(path, encoding="latin-1") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            matches = list(ENGINE_LINE.finditer(line))
            if not matches or matches[0].start() != 0:
                events.append((number, None, "xboard", None, line))
                continue
            for k, m in enumerate(matches):
                end = matches[k + 1].start() if k + 1 < len(matches) else len(line)
                text = line[m.end():end]
                kind = "send" if m.group(2) == ">" else "recv"
                events.append((number, int(m.group(1)), kind, m.group(3), text))
    return events


def normalise_engine_move(text):
    """Zorvani's move text as xboard's coordinate form, or a set of forms for castling."""
    word = text.strip()
    if word in ("0-0", "O-O"):
        return {"e1g1", "e8g8"}
    if word in ("0-0-0", "O-O-O"):
        return {"e1c1", "e8c8"}
    return {word.replace("-", "").lower()}


def split_games(events):
    """Groups the engine conversation into games: a game starts with the first "go" or move
    that xboard sends after the previous game's result, and ends with the next result."""
    games, current, in_game = [], None, False
    clock_before = None     # the clock xboard gave Zorvani just before its game began
    for event in events:
        number, ms, kind, who, text = event
        if not in_game and kind == "send" and who == "first" and text.startswith("time "):
            clock_before = event
        if kind == "send" and text.startswith("result"):
            if in_game:
                current["events"].append(event)
                current["end_ms"] = ms
                current["result_line"] = text
                games.append(current)
                in_game = False
            continue
        # A loaded position's edit block opens its game, so the replay sees the set-up.
        starts = kind == "send" and (text == "go" or COORDINATE_MOVE.match(text) or
                                     text == "edit" and who == "first" or
                                     text.startswith("setboard ") and who == "first")
        if not in_game and starts:
            current = {"events": [clock_before] if clock_before else [], "start_ms": ms,
                       "end_ms": None, "late": []}
            clock_before = None
            in_game = True
        if in_game:
            current["events"].append(event)
        elif games and kind == "recv" and who == "first" and text.startswith("move "):
            # A move found after the game had ended: the engine was searching when the
            # result came and read it only afterwards. xboard ignores it.
            games[-1]["late"].append(text)
    if in_game:
        current["unfinished"] = True
        games.append(current)
    return games


def check_game_moves(game, failures, label, zorvani_white):
    """Every move Zorvani sent must be the move xboard then passes on to the opponent."""
    pending = None
    think_start = None
    clock_now = None
    game["think_ms"] = []
    game["thinks"] = []         # (thinking ms, Zorvani's clock in centiseconds when it began)
    game["zorvani_moves"] = 0
    for number, ms, kind, who, text in game["events"]:
        if kind == "recv" and who == "first" and ms is not None:
            game["last_output_ms"] = ms
        move = COORDINATE_MOVE.match(text) if kind == "send" else None
        clock = re.match(r"^time (-?\d+)$", text) if kind == "send" and who == "first" else None
        if clock:
            clock_now = int(clock.group(1))
            game["lowest_clock"] = min(game.get("lowest_clock", 1 << 30), clock_now)
        if kind == "send" and who == "first" and (move or text == "go"):
            think_start = ms
        elif kind == "recv" and who == "first" and text.startswith("move "):
            if pending is not None:
                failures.append(f"{label}: Zorvani's move '{pending[0]}' (debug line {pending[1]}) "
                                f"was not played by xboard before its next move")
            forms = normalise_engine_move(text[5:])
            if len(forms) == 2:
                forms = {f for f in forms if f[1] == ("1" if zorvani_white else "8")}
            pending = (text[5:], number, forms)
            game["zorvani_moves"] += 1
            if think_start is not None:
                game["think_ms"].append(ms - think_start)
                if clock_now is not None:
                    game["thinks"].append((ms - think_start, clock_now))
                think_start = None
        elif move and who == "second" and pending is not None:
            if move.group(1) not in pending[2]:
                failures.append(f"{label}: Zorvani sent 'move {pending[0]}' (debug line "
                                f"{pending[1]}), xboard played {move.group(1)}")
            pending = None
    if pending is not None and re.search(r"on time", game.get("result_line", "")):
        # The flag fell while the move was on its way; the time loss itself is reported.
        pass
    elif pending is not None and not game.get("unfinished"):
        # The last move of a game is passed on too (xboard tells the opponent, then ends it).
        failures.append(f"{label}: Zorvani's last move '{pending[0]}' (debug line {pending[1]}) "
                        f"was not played by xboard")


START_RANKS = {1: "RNBQKBNR", 2: "P" * 8, 7: "p" * 8, 8: "rnbqkbnr"}


def special_moves(game, zorvani_white):
    """Replays the game on a plain board and lists the castlings, en-passant captures and
    promotions, so a report shows which of the delicate move kinds the games went through.
    Every move reaches Zorvani's side of the log once: the opening's and the opponent's as
    xboard sends them, Zorvani's own as it played them."""
    board = {f"{'abcdefgh'[f]}{r}": START_RANKS[r][f] for r in START_RANKS for f in range(8)}
    found = []
    white_to_move = True
    playing = False     # moves told before the first "go" or engine move are the opening's
    editing = None      # in an edit block: True while White's pieces are placed
    for number, ms, kind, who, text in game["events"]:
        if kind == "send" and text == "go" or kind == "recv" and text.startswith("move "):
            playing = True
        if who != "first":
            continue
        if kind == "send" and editing is not None:
            # The set-up as xboard tells it: "#" clears, "c" turns to Black's pieces, "."
            # ends; the side to move is the one before "edit".
            placement = re.match(r"^([PNBRQK])([a-h][1-8])$", text)
            if text == "#":
                board = {}
            elif text == "c":
                editing = False
            elif text == ".":
                editing = None
            elif placement:
                piece = placement.group(1)
                board[placement.group(2)] = piece if editing else piece.lower()
            elif re.match(r"^x([a-h][1-8])$", text):
                board.pop(text[1:], None)
            continue
        if kind == "send" and text == "edit":
            editing = True
            continue
        if kind == "send" and text.startswith("setboard "):
            fields = text.split()
            board = {}
            for row, line in enumerate(fields[1].split("/")):
                column = 0
                for ch in line:
                    if ch.isdigit():
                        column += int(ch)
                    else:
                        board["abcdefgh"[column] + str(8 - row)] = ch
                        column += 1
            white_to_move = fields[2] == "w"
            continue
        if kind == "send" and text in ("white", "black"):
            # Both set the side to move, whatever they do to the engine's colour.
            white_to_move = text == "white"
            continue
        if kind == "send" and COORDINATE_MOVE.match(text):
            word = COORDINATE_MOVE.match(text).group(1)
        elif kind == "recv" and text.startswith("move "):
            forms = normalise_engine_move(text[5:])
            forms = {f for f in forms if len(forms) == 1 or f[1] == ("1" if white_to_move else "8")}
            word = forms.pop()
        else:
            continue
        source, target = word[:2], word[2:4]
        piece = board.pop(source, None)
        if piece is None or piece.isupper() != white_to_move:
            return found + ["(replay lost track)"]
        mover = ("opening" if not playing else
                 "Zorvani" if white_to_move == zorvani_white else "opponent")
        white_to_move = not white_to_move
        if piece in "Kk" and abs(ord(source[0]) - ord(target[0])) == 2:
            rook_from, rook_to = ("h", "f") if target[0] == "g" else ("a", "d")
            board[rook_to + source[1]] = board.pop(rook_from + source[1], "?")
            found.append(f"{mover} {'O-O' if target[0] == 'g' else 'O-O-O'}")
        elif piece in "Pp" and source[0] != target[0] and target not in board:
            board.pop(target[0] + source[1], None)
            found.append(f"{mover} e.p. {word}")
        if len(word) == 5:
            piece = word[4].upper() if piece.isupper() else word[4]
            found.append(f"{mover} ={word[4].upper()} {word}")
        board[target] = piece
    return found


def scan_lines(events, failures, warnings, label, plain_engine):
    """Words that must never appear: xboard's "illegal", engine claims, engine error lines."""
    for number, ms, kind, who, text in events:
        where = f"{label} debug line {number}"
        if kind in ("xboard", "send"):
            if re.search(r"illegal", text, re.IGNORECASE):
                failures.append(f"{where}: xboard says: {text.strip()}")
            continue
        engine = "Zorvani" if who == "first" else "the opponent"
        if text.startswith("Illegal move"):
            failures.append(f"{where}: {engine} claims: {text.strip()}")
        if who != "first" or plain_engine:
            continue
        if re.match(r"^ERROR: \d+ illegal moves$", text) or text.startswith("[Zorvani] Illegal"):
            warnings.append(f"{where}: Zorvani's table-move check: {text.strip()}")
        elif text.startswith(("ERROR", "Error", "tellusererror")):
            failures.append(f"{where}: Zorvani refuses or fails: {text.strip()}")


def read_wrapper_records(log_dir, name):
    records = []
    for path in glob.glob(os.path.join(log_dir, f"{name}-*.status.json")):
        try:
            with open(path, encoding="utf-8") as f:
                record = json.load(f)
        except (OSError, ValueError):
            record = {"state": "unreadable", "launch": 0}
        out_path = path.replace(".status.json", ".out.log")
        try:
            with open(out_path, "rb") as f:
                record["output"] = f.read().decode("latin-1")
        except OSError:
            record["output"] = ""
        record["path"] = path
        records.append(record)
    return sorted(records, key=lambda r: r.get("launch", 0))


def describe_end(record):
    if record.get("state") != "ended":
        return f"record left in state '{record.get('state')}' (wrapper killed?)"
    if record.get("exit_signal"):
        return f"killed by {record['exit_signal']}"
    return f"exit status {record.get('exit_status')}"


def check_zorvani_records(records, failures, label, plain_engine):
    for record in records:
        name = f"{label} Zorvani launch {record.get('launch')}"
        output = record["output"]
        output_lines = [l.strip() for l in output.splitlines()]
        resigned = "resign" in output_lines
        if resigned and record.get("ended_before_goodbye") and record.get("exit_status") == 0:
            problem = None    # Zorvani's game, and with it its process, ends with its resignation
        else:
            problem = unclean_end(record, allow_sigterm=plain_engine)
        if problem:
            failures.append(f"{name}: {problem}; last line: {record.get('last_line')!r}")
        if record.get("state") != "ended" or record.get("hung_after_quit") or plain_engine:
            continue
        counters = {kind: int(value) for kind, value in
                    (COUNTER_LINE.match(l).groups() for l in output_lines if COUNTER_LINE.match(l))}
        if record.get("quit_mode") == "eof" or resigned:
            if len(counters) != 2:
                failures.append(f"{name}: no allocation counters at the end of its output")
            for kind, value in counters.items():
                if value != 0:
                    failures.append(f"{name}: Allocated {kind}: {value} at exit")
        elif record.get("quit_mode") == "forward" and "zorvani terminating!" not in output_lines:
            failures.append(f"{name}: no 'zorvani terminating!' after quit")
        record["counters"] = counters


# What a UCI engine may print once it has answered "uci" (the banner before it is free).
UCI_OUTPUT = re.compile(r"^(id (name|author) \S.*|option name \S.*|uciok|readyok|"
                        r"bestmove \S+( ponder \S+)?|info \S.*)$")


def check_uci_records(zorvani_records, polyglot_records, failures, label):
    """Zorvani behind polyglot: each process ends cleanly after its goodbye, and Zorvani's
    output from its "id" lines on is UCI and nothing else."""
    for record in polyglot_records:
        problem = unclean_end(record, allow_sigterm=True)
        if problem:
            failures.append(f"{label} polyglot launch {record.get('launch')}: {problem}; "
                            f"last line: {record.get('last_line')!r}")
    if not zorvani_records:
        failures.append(f"{label}: polyglot never started Zorvani")
    for record in zorvani_records:
        name = f"{label} Zorvani launch {record.get('launch')}"
        problem = unclean_end(record, allow_sigterm=False)
        if problem:
            failures.append(f"{name}: {problem}; last line: {record.get('last_line')!r}")
        lines = record["output"].splitlines()
        first_id = next((k for k, l in enumerate(lines) if l.startswith("id ")), None)
        if first_id is None:
            failures.append(f"{name}: no 'id' line: it never answered 'uci'")
            continue
        stray = [l for l in lines[first_id:] if not UCI_OUTPUT.match(l)]
        if stray:
            failures.append(f"{name}: {len(stray)} line(s) in UCI mode that are not UCI, "
                            f"the first: {stray[0]!r}")
        if not any(l == "uciok" for l in lines):
            failures.append(f"{name}: no 'uciok'")


def unclean_end(record, allow_sigterm):
    """None when the engine ended after xboard's goodbye in a normal way, else what happened.
    An engine that did not refuse SIGTERM (feature sigterm=0) may die of the one xboard sends."""
    if record.get("hung_after_quit"):
        return f"still running {QUIT_GRACE_SECONDS:g} s after xboard's goodbye"
    if record.get("state") != "ended":
        return describe_end(record)
    if record.get("ended_before_goodbye"):
        return f"ended during the game: {describe_end(record)}"
    if record.get("exit_signal"):
        if allow_sigterm and record["exit_signal"] == "SIGTERM" and "sigterm_received" in record:
            return None
        return describe_end(record)
    if record.get("exit_status") != 0:
        return describe_end(record)
    return None


def opponent_crashes(records):
    crashes = []
    for record in records:
        problem = unclean_end(record, allow_sigterm=True)
        if problem:
            crashes.append(f"opponent launch {record.get('launch')}: {problem}, "
                           f"last line {record.get('last_line')!r}")
    return crashes


def planned_ms(clock_cs):
    """The share of its clock Zorvani plans for a move (a sixtieth, a hundredth below 45 s),
    to set each think against; increments play no part in it."""
    return clock_cs * 10 // 60 if clock_cs >= 4500 else clock_cs * 10 // 100


def worst_thinks(thinks):
    """The think longest against its plan and the one longest against the clock it had, as
    (ms, clock cs) pairs."""
    if not thinks:
        return None, None
    over_plan = max(thinks, key=lambda t: t[0] / max(1, planned_ms(t[1])))
    over_clock = max(thinks, key=lambda t: t[0] / max(1, t[1] * 10))
    return over_plan, over_clock


def describe_think(think):
    ms, clock = think
    return (f"{ms / 1000:.2f} s with {clock / 100:.1f} s left "
            f"({ms / max(1, planned_ms(clock)):.1f} x its plan of {planned_ms(clock) / 1000:.2f} s, "
            f"{100 * ms / max(1, clock * 10):.1f} % of the clock)")


def zorvani_points(result, zorvani_white):
    if result == "1/2-1/2":
        return 0.5
    if result not in ("1-0", "0-1") or zorvani_white is None:
        return None
    return 1.0 if (result == "1-0") == zorvani_white else 0.0


THINKING_LINE = re.compile(r"^\s*\d+\s+-?\d+\s+\d+\s+\d+\s")
PONDER_GO = re.compile(r"Adapter->Engine: go\b.*\bponder\b")


def count_ponder_searches(events, instance):
    """Searches of Zorvani on its opponent's time: in xboard mode, a thinking line that comes
    after Zorvani's move and before xboard sends it the opponent's; behind polyglot, a "go
    ponder" in polyglot's log."""
    if os.path.exists(os.path.join(instance.dir, "polyglot.ini")):
        log = os.path.join(instance.dir, "polyglot.log")
        if not os.path.exists(log):
            return 0
        with open(log, encoding="latin-1") as f:
            return sum(1 for line in f if PONDER_GO.search(line))
    count, waiting, seen = 0, False, False
    for _, _, kind, who, text in events:
        if who != "first":
            continue
        if kind == "recv" and text.startswith("move "):
            waiting, seen = True, False
        elif kind == "send" and (COORDINATE_MOVE.match(text) or text.startswith("result")):
            waiting = False
        elif waiting and not seen and kind == "recv" and THINKING_LINE.match(text):
            count += 1
            seen = True
    return count


def judge(instances, args):
    failures, warnings, rows = [], [], []
    ponder_searches = 0
    for instance in instances:
        label = f"instance {instance.number}"
        if instance.outcome != "completed":
            failures.append(f"{label}: {instance.outcome}: " + "; ".join(instance.notes))
        pgn_games = parse_pgn(instance.pgn)
        events = read_debug_log(instance.debug)
        log_games = split_games(events)
        scan_lines(events, failures, warnings, label, args.plain_engine)
        if getattr(args, "ponder", False):
            ponder_searches += count_ponder_searches(events, instance)
        zorvani_records = read_wrapper_records(instance.logs, "zorvani")
        opponent_records = read_wrapper_records(instance.logs, "opponent")
        if getattr(args, "uci", False):
            check_uci_records(zorvani_records, read_wrapper_records(instance.logs, "polyglot"),
                              failures, label)
        else:
            check_zorvani_records(zorvani_records, failures, label, args.plain_engine)
        crashes = opponent_crashes(opponent_records)
        for crash in crashes:
            warnings.append(f"{label}: {crash} (the opponent's fault, not Zorvani's)")
        if len(pgn_games) != instance.games:
            failures.append(f"{label}: {len(pgn_games)} games in the PGN, {instance.games} expected")
        if len(log_games) != len(pgn_games):
            failures.append(f"{label}: the debug log shows {len(log_games)} games, "
                            f"the PGN {len(pgn_games)}")
        for k, pgn in enumerate(pgn_games):
            game_label = f"{label} game {k + 1}"
            log_game = log_games[k] if k < len(log_games) else {"events": [], "late": []}
            if args.plain_engine or getattr(args, "uci", False):
                zorvani_white = instance.zorvani_starts_black == (k % 2 == 1)
            else:
                zorvani_white = "Zorvani" in pgn["tags"].get("White", "")
            check_game_moves(log_game, failures, game_label, zorvani_white)
            for late in log_game["late"]:
                warnings.append(f"{game_label}: Zorvani sent '{late}' after the game had ended")
            for line in pgn["movetext"].splitlines():
                if re.search(r"illegal", line, re.IGNORECASE):
                    failures.append(f"{game_label}: the PGN says: {line.strip()}")
            termination = pgn["termination"]
            chess_end = (pgn["result"] in ("1-0", "0-1", "1/2-1/2") and
                         not NON_CHESS_ENDINGS.search(termination) and
                         CHESS_ENDINGS.search(termination))
            on_time = re.search(r"on time|flag", termination, re.IGNORECASE)
            if getattr(args, "no_draw_agreed", False) and \
                    re.search(r"agreed", termination, re.IGNORECASE):
                failures.append(f"{game_label}: drawn by agreement ({{{termination}}}) while "
                                f"Zorvani was to decline the opponent's offers")
            # "White wins on time" says that Black's flag fell.
            opponent_flagged = on_time and pgn["result"] in ("1-0", "0-1") and \
                (pgn["result"] == "1-0") == zorvani_white
            void = None
            if not chess_end and crashes:
                void = "opponent crash"
            elif not chess_end and opponent_flagged:
                void = "opponent lost on time"
                warnings.append(f"{game_label}: the opponent lost on time: {pgn['result']} "
                                f"{{{termination}}} (its own fault, not Zorvani's)")
            if not chess_end and not void:
                kind = "Zorvani lost on time" if on_time else "did not end by a chess result"
                silence = ""
                if on_time and log_game.get("end_ms") and log_game.get("last_output_ms"):
                    silence = (f" (Zorvani's last output came "
                               f"{(log_game['end_ms'] - log_game['last_output_ms']) / 1000:.1f} s "
                               f"before the end)")
                failures.append(f"{game_label}: {kind}: {pgn['result']} {{{termination}}}{silence}")
            if not args.plain_engine:
                for ms, clock in log_game.get("thinks", []):
                    if ms > clock * 10 // CLOCK_SHARE + THINK_SLACK_MS:
                        failures.append(f"{game_label}: a think of {ms / 1000:.2f} s with "
                                        f"{clock / 100:.1f} s on the clock, more than an "
                                        f"eighth of it")
            think = log_game.get("think_ms") or [0]
            duration = None
            if log_game.get("start_ms") is not None and log_game.get("end_ms") is not None:
                duration = (log_game["end_ms"] - log_game["start_ms"]) / 1000
            rows.append({
                "instance": instance.number, "game": k + 1,
                "zorvani": "White" if zorvani_white else "Black",
                "white": pgn["tags"].get("White", "?"), "black": pgn["tags"].get("Black", "?"),
                "result": pgn["result"], "termination": termination, "moves": pgn["moves"],
                "points": None if void else zorvani_points(pgn["result"], zorvani_white),
                "seconds": duration, "longest_think": max(think) / 1000,
                "lowest_clock": log_game.get("lowest_clock", 0) / 100,
                "thinks": log_game.get("thinks", []),
                "lost_on_time": bool(on_time) and not void and not chess_end,
                "mean_think": sum(think) / len(think) / 1000, "void": void,
                "special": special_moves(log_game, zorvani_white),
                "draw_offers": sum(1 for e in log_game["events"]
                                   if e[2] == "recv" and e[3] == "first" and e[4] == "offer draw"),
            })
    if rows and all(r["void"] for r in rows):
        failures.append("no valid game: every game was spoilt by the opponent")
    if getattr(args, "ponder", False):
        args.ponder_searches = ponder_searches
        if ponder_searches == 0 and not args.plain_engine:
            failures.append("pondering was on, and Zorvani never searched on its opponent's time")
    return failures, warnings, rows


# ---------------------------------------------------------------------------------------------
# Reporting


def format_report(rows, failures, warnings, instances, elapsed, args):
    control = f"{args.mps} moves in {args.tc}" if args.mps else f"{args.tc} + {args.inc:g} s"
    lines = [f"GUI match: Zorvani ({args.engine}) against {args.opponent}, "
             f"{args.games} games at {control}, {len(instances)} xboard instance(s), "
             f"{elapsed:.0f} s in all"]
    if getattr(args, "opening", None):
        lines.append(f"games of the even instances start from {args.opening}")
    if getattr(args, "position", None):
        lines.append(f"every game starts from the position in {args.position}")
    if getattr(args, "uci", False):
        lines.append("Zorvani plays in UCI mode through polyglot")
    if getattr(args, "ponder", False):
        lines.append(f"pondering on (xboard -ponderNextMove true): Zorvani searched on its "
                     f"opponent's time {getattr(args, 'ponder_searches', 0)} time(s)")
    lines.append(f"{'inst':>4} {'game':>4} {'Zorvani':7} {'result':7} {'moves':>5} {'secs':>6} "
                 f"{'think max/mean':>14} {'clock':>6}  termination")
    for r in rows:
        seconds = f"{r['seconds']:.0f}" if r["seconds"] is not None else "?"
        lines.append(f"{r['instance']:>4} {r['game']:>4} {r['zorvani']:7} {r['result']:7} "
                     f"{r['moves']:>5} {seconds:>6} "
                     f"{r['longest_think']:>6.2f}/{r['mean_think']:<6.2f} "
                     f"{r['lowest_clock']:>6.1f}  {r['termination']}"
                     f"{'  (void: ' + r['void'] + ')' if r['void'] else ''}")
    for r in rows:
        extras = list(r["special"])
        if r["draw_offers"]:
            extras.append(f"Zorvani offered {r['draw_offers']} draw(s)")
        if extras:
            lines.append(f"     instance {r['instance']} game {r['game']}: " + ", ".join(extras))
    counted = [r["points"] for r in rows if r["points"] is not None]
    if counted:
        lines.append(f"Zorvani scored {sum(counted):g} of {len(counted)}")
    if rows:
        lines.append(f"Zorvani lost {sum(1 for r in rows if r['lost_on_time'])} game(s) on time")
    over_plan, over_clock = worst_thinks([t for r in rows for t in r["thinks"]])
    if over_plan:
        lines.append(f"longest think against its plan: {describe_think(over_plan)}")
        lines.append(f"longest think against the clock left: {describe_think(over_clock)}")
        longest = max((t for r in rows for t in r["thinks"]), key=lambda t: t[0])
        lines.append(f"longest think: {describe_think(longest)}")
    for instance in instances:
        if os.path.exists(instance.screenshot):
            lines.append(f"final board of instance {instance.number}: {instance.screenshot}")
    for w in warnings:
        lines.append(f"note: {w}")
    for f in failures:
        lines.append(f"FAIL: {f}")
    lines.append("GUI match " + ("FAILED" if failures else "passed"))
    return "\n".join(lines) + "\n"


def collect_outputs(instances, out_dir):
    with open(os.path.join(out_dir, "games.pgn"), "w", encoding="latin-1") as merged:
        for instance in instances:
            if os.path.exists(instance.pgn):
                with open(instance.pgn, encoding="latin-1") as f:
                    merged.write(f.read().rstrip("\n") + "\n\n")
    first_shot = next((i.screenshot for i in instances if os.path.exists(i.screenshot)), None)
    if first_shot:
        shutil.copyfile(first_shot, os.path.join(out_dir, "final.png"))


def prepare_out_dir(out_dir):
    """Removes what an earlier run of this script left there, and nothing else."""
    os.makedirs(out_dir, exist_ok=True)
    for path in glob.glob(os.path.join(out_dir, "instance-*")):
        shutil.rmtree(path, ignore_errors=True)
    for name in ("games.pgn", "final.png", "report.txt", "match-ran", "results.json"):
        try:
            os.remove(os.path.join(out_dir, name))
        except FileNotFoundError:
            pass


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", help="the Zorvani binary")
    parser.add_argument("--engine-arg", action="append", default=[],
                        help="an argument for the engine, e.g. -hash-3 (repeatable)")
    parser.add_argument("--opponent", default="/usr/games/fairymax")
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--parallel", type=int, default=1,
                        help="xboard instances playing side by side (games are shared out)")
    parser.add_argument("--tc", default="1:00", help="xboard -tc, minutes[:seconds]")
    parser.add_argument("--inc", type=float, default=1,
                        help="increment in seconds (0.1 for a tenth)")
    parser.add_argument("--mps", type=int, default=0,
                        help="moves per session instead of an increment (e.g. 40 with --tc 2:00)")
    parser.add_argument("--max-moves", type=int, default=200,
                        help="xboard adjudicates a draw after this many moves")
    parser.add_argument("--out", required=True, help="directory for the PGN, logs, screenshot")
    parser.add_argument("--timeout", type=float, default=0,
                        help="hard limit in seconds for the whole match (0: from the clocks)")
    parser.add_argument("--stall-seconds", type=float, default=0,
                        help="fail when xboard logs nothing for this long (0: from the clock)")
    parser.add_argument("--opening", help="a PGN game whose moves start every game of the "
                                          "even-numbered instances")
    parser.add_argument("--opening-everywhere", action="store_true",
                        help="the --opening starts the games of every instance")
    parser.add_argument("--opponent-arg", action="append", default=[],
                        help="an argument for the opponent (repeatable)")
    parser.add_argument("--no-draw-agreed", action="store_true",
                        help="a game drawn by agreement fails (the opponent offers draws that "
                             "Zorvani must decline)")
    parser.add_argument("--position", help="a FEN file whose first position starts every game "
                                           "(xboard -lpf; it sets the position up with edit)")
    parser.add_argument("--uci", action="store_true",
                        help="Zorvani speaks UCI, through polyglot (Debian package polyglot)")
    parser.add_argument("--ponder", action="store_true",
                        help="pondering on for both engines (xboard sends hard; polyglot turns "
                             "it into go ponder); fails when Zorvani never ponders")
    parser.add_argument("--judge-only", action="store_true",
                        help="play nothing: judge the match already recorded in --out again")
    parser.add_argument("--plain-engine", action="store_true",
                        help="the first engine is not Zorvani (to try the runner out): skip "
                             "Zorvani's own checks")
    return parser.parse_args()


def clock_seconds(tc):
    parts = tc.split(":")
    return int(parts[0]) * 60 + (int(parts[1]) if len(parts) > 1 else 0)


def recorded_instances(out_dir):
    """The instances of an earlier run, rebuilt from the commands it gave xboard."""
    instances = []
    for path in sorted(glob.glob(os.path.join(out_dir, "instance-*", "xboard-command.json"))):
        with open(path) as f:
            command = json.load(f)
        option = {command[k]: command[k + 1] for k in range(1, len(command) - 1)
                  if command[k].startswith("-")}
        number = int(os.path.basename(os.path.dirname(path)).split("-")[1])
        instance = Instance(number, int(option["-matchGames"]),
                            option["-firstPlaysBlack"] == "true", out_dir)
        finished = count_finished_games(instance.pgn) >= instance.games
        instance.outcome = "completed" if finished else "unfinished"
        instance.options = option
        instances.append(instance)
    return sorted(instances, key=lambda i: i.number)


def write_report(instances, args, elapsed):
    failures, warnings, rows = judge(instances, args)
    collect_outputs(instances, args.out)
    report = format_report(rows, failures, warnings, instances, elapsed, args)
    with open(os.path.join(args.out, "report.txt"), "w") as f:
        f.write(report)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump({"games": rows, "failures": failures, "warnings": warnings,
                   "seconds": elapsed}, f, indent=1)
    print(report, end="")
    return 1 if failures else 0


def main():
    args = parse_arguments()
    args.out = os.path.abspath(args.out)
    in_ci = os.environ.get("CI", "").lower() == "true"

    if args.judge_only:
        instances = recorded_instances(args.out)
        if not instances:
            print(f"no recorded match in {args.out}")
            return 1
        args.games = sum(i.games for i in instances)
        options = instances[0].options
        args.tc, args.inc = options["-tc"], float(options.get("-inc", 0))
        args.mps = int(options.get("-mps", 0))
        args.opening = next((i.options["-loadGameFile"] for i in instances
                             if "-loadGameFile" in i.options), None)
        args.position = options.get("-loadPositionFile")
        args.uci = os.path.exists(os.path.join(instances[0].dir, "polyglot.ini"))
        args.ponder = options.get("-ponderNextMove") == "true"
        args.engine = options["-fcp"].split(" -- ", 1)[-1]
        elapsed = 0.0
        try:
            with open(os.path.join(args.out, "results.json")) as f:
                elapsed = json.load(f).get("seconds", 0.0)
        except (OSError, ValueError):
            pass
        return write_report(instances, args, elapsed)

    if not args.engine:
        print("run_match.py: --engine is required (except with --judge-only)")
        return 2
    args.engine = os.path.abspath(args.engine)
    # A report left by an earlier run must not stand for this one, played or skipped.
    prepare_out_dir(args.out)
    programs, missing = check_prerequisites(args)
    if missing:
        for package, reason in missing:
            print(f"GUI match SKIPPED: {reason}; install the Debian package '{package}' "
                  f"(apt-get install {' '.join(p for p, _ in missing)})")
        if in_ci:
            print("GUI match must run in CI: failing")
            return 1
        return SKIP_STATUS
    if in_ci and (not programs["xwd"] or not programs["convert"]):
        print("GUI match needs xwd (x11-apps) and ImageMagick (imagemagick) for the screenshot in CI")
        return 1
    if not os.access(args.engine, os.X_OK):
        print(f"GUI match: engine {args.engine} is not an executable (build it first)")
        return 1

    tc = clock_seconds(args.tc)
    parallel = max(1, min(args.parallel, args.games))
    shares = [args.games // parallel + (1 if k < args.games % parallel else 0)
              for k in range(parallel)]
    if not args.timeout:
        # No game can outlast both clocks: the base time plus every increment (or every new
        # session) to the adjudication limit, for both sides, plus start-up and pauses.
        if args.mps:
            per_game = 2 * tc * -(-args.max_moves // args.mps) + 20
        else:
            per_game = 2 * (tc + args.inc * args.max_moves) + 20
        args.timeout = 60 + max(shares) * per_game
    if not args.stall_seconds:
        # A side that is silent longer than its whole clock has lost on time long ago.
        args.stall_seconds = tc + 10 * args.inc + 60

    with open(os.path.join(args.out, "match-ran"), "w") as f:
        f.write(datetime.datetime.now().isoformat() + "\n")
    instances = [Instance(k + 1, shares[k], k % 2 == 1, args.out) for k in range(parallel)]
    for instance in instances:
        os.makedirs(instance.dir, exist_ok=True)

    control = f"{args.mps} moves in {args.tc}" if args.mps else f"{args.tc} + {args.inc:g} s"
    print(f"GUI match: {args.games} games, {control}, {parallel} instance(s), "
          f"output in {args.out}", flush=True)
    elapsed = 0.0
    try:
        elapsed = run_instances(instances, programs, args)
    except RuntimeError as error:
        print(f"GUI match FAILED to start: {error}")
        return 1
    finally:
        for instance in instances:
            stop_process_group(instance.xboard, grace=5)
            stop_process_group(instance.xvfb, grace=5)

    return write_report(instances, args, elapsed)


if __name__ == "__main__":
    sys.exit(main())
