#!/usr/bin/env python3
"""Uses Zorvani in the real xboard as a person would, headless, and judges what happened.

xboard runs on its own virtual X display (Xvfb); the menus are clicked and the keys pressed with
xdotool, the board is moved on with the mouse, and screenshots of each step are kept. The verdict
comes from xboard's debug log (every protocol line with millisecond stamps) and from the engine
wrapper's record of how Zorvani's process lived and ended.

Scenarios:
  analysis  Mode Analysis from a loaded position (Black to move): thinking lines that xboard can
            read, "." answered with "stat01:", castling played on the board restarts the
            analysis on the new position (the first move of its lines is White's), nothing is
            played; leaving through Mode -> Edit Game sends "exit", after which the engine is
            still there and plays a move when Machine White is chosen.
  move-now  A long time control from a loaded position (White to move): Zorvani starts to think,
            Move Now (its key, Ctrl+M) makes it move at once; then it takes Black (Ctrl+B) and
            Move Now from the Engine menu, clicked with the mouse, does the same.
  edit-game A long think from a loaded position (White to move, Zorvani White): Mode -> Edit
            Game makes xboard send "force" and "ping" and wait ("Aborting engine think"); the
            pong must come within a second and no move may follow. A move then made on the
            board (h2-h3; xboard shows Black at the bottom) must be taken as White's.

Both fail on any "illegal" from xboard, any error line from Zorvani, and an engine that does not
end cleanly after xboard's "quit". Without xboard, Xvfb, xdotool or ImageMagick the session is
skipped (exit status 77); with CI=true in the environment it fails instead.
"""

import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, HERE)
import run_match  # noqa: E402

POSITIONS = os.path.join(HERE, "positions")

# xboard's default layout on a 1024x768 screen, with the board window at the top left: the
# menu titles on the first line, their items about 21 pixels apart, squares of 50 pixels.
# The screenshots of every run show these places; check them there if xboard's look changes.
MENU_MODE = (157, 14)
MENU_MODE_EDIT_GAME = (192, 143)
MENU_ENGINE = (272, 14)
MENU_ENGINE_MOVE_NOW = (303, 239)
SQUARE_A8_CENTRE = (27, 113)
SQUARE_SIZE = 50

# A thinking line as xboard reads it: depth, score, time, nodes as integers, then the line.
THINKING = re.compile(r"^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(\S.*)$")
# A thinking line whose score xboard cannot read (it drops such a line).
UNREADABLE_THINKING = re.compile(r"^\s*\d+\s*[-+]?[A-Za-z]+[-+]?\d*\s+\d+\s+\d+")
PROMPT_MS = 1000     # Move Now: the move must come this soon after xboard's "?"


class Failure(Exception):
    pass


class Session:
    """One xboard with Zorvani as its first engine on a display of its own."""

    def __init__(self, args, programs, name, xboard_options):
        self.args = args
        self.programs = programs
        self.dir = os.path.join(args.out, name)
        self.debug = os.path.join(self.dir, "xboard-debug.txt")
        self.logs = os.path.join(self.dir, "engines")
        self.options = xboard_options
        self.xvfb = self.xboard = self.display = None
        self.shots = []
        self.log = []           # what the session did, in order, for the report

    def note(self, text):
        self.log.append(text)

    def start(self):
        for sub in ("zorvani-dir", "home", "engines"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        self.xvfb, self.display = run_match.start_xvfb(self.programs["Xvfb"],
                                                       os.path.join(self.dir, "xvfb.txt"))
        first = run_match.wrapped_command(self.logs, "zorvani", "forward",
                                          [self.args.engine] + self.args.engine_arg)
        command = [
            self.programs["xboard"], "-fcp", first,
            "-fd", os.path.join(self.dir, "zorvani-dir"), "-firstComputerString", "",
            "-debugMode", "true", "-nameOfDebugFile", self.debug,
            "-saveSettingsOnExit", "false", "-soundProgram", "true",
            "-popupMoveErrors", "false", "-ponderNextMove", "false", "-testLegality", "true",
            # The places clicked below assume no logos beside the clocks (they push the board
            # down) and White at the bottom.
            "-logoSize", "0", "-autoLogo", "false", "-flipView", "false",
        ] + self.options
        environment = dict(os.environ, DISPLAY=self.display,
                           HOME=os.path.join(self.dir, "home"))
        output = open(os.path.join(self.dir, "xboard-output.txt"), "wb")
        self.xboard = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT, env=environment, cwd=self.dir,
                                       start_new_session=True)
        self.started = time.monotonic()

    def stop(self):
        """Ends xboard the way a window manager would; xboard says "quit" to the engine."""
        run_match.stop_process_group(self.xboard, grace=10)
        run_match.stop_process_group(self.xvfb, grace=5)

    # --- the protocol log

    def events(self):
        return run_match.read_debug_log(self.debug)

    def find(self, kind, pattern, after=-1, events=None):
        """The index of the first event of Zorvani's of that kind ("send" or "recv") whose text
        matches, after the event numbered AFTER, or None."""
        events = self.events() if events is None else events
        for k in range(after + 1, len(events)):
            _, _, event_kind, who, text = events[k]
            if event_kind == kind and who == "first" and re.search(pattern, text):
                return k
        return None

    def wait_for(self, kind, pattern, what, after=-1, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            found = self.find(kind, pattern, after)
            if found is not None:
                return found
            if self.xboard.poll() is not None:
                raise Failure(f"xboard ended (status {self.xboard.returncode}) while waiting "
                              f"for {what}")
            if time.monotonic() > deadline:
                raise Failure(f"no {what} within {timeout:g} s")
            time.sleep(0.1)

    def ms(self, index):
        return self.events()[index][1]

    # --- the screen

    def xdotool(self, *words):
        result = subprocess.run([self.programs["xdotool"]] + [str(w) for w in words],
                                env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True, timeout=20)
        return result.stdout.strip()

    def window(self, name, timeout=15.0):
        """A visible window of xboard's whose title matches NAME (xdotool's regular expression)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", name).split()
            if found:
                return found[0]
            time.sleep(0.2)
        raise Failure(f"no window named {name!r} on the screen")

    def board_window(self):
        for window in self.xdotool("search", "--onlyvisible", "--class", "xboard").split():
            if self.xdotool("getwindowname", window) != "Engine output":
                return window
        raise Failure("xboard's board window is not on the screen")

    def clear_menu_bar(self, wait=0.0):
        """The engine-output window opens over the board window's menus: move it aside
        (waiting up to WAIT seconds for it to appear)."""
        deadline = time.monotonic() + wait
        while True:
            windows = self.xdotool("search", "--onlyvisible", "--name", "Engine output").split()
            if windows or time.monotonic() >= deadline:
                break
            time.sleep(0.2)
        for window in windows:
            self.xdotool("windowmove", window, 500, 0)
        time.sleep(0.3)

    def press(self, keys):
        # Under Xvfb no window has the focus until one is given it.
        self.xdotool("windowfocus", "--sync", self.board_window())
        self.xdotool("key", keys)
        self.note(f"pressed {keys}")

    def click(self, place, what):
        self.xdotool("mousemove", place[0], place[1], "click", 1)
        self.note(f"clicked {what}")
        time.sleep(0.5)

    def drag(self, source, target, flipped=False):
        """Moves a piece on the board (White at the bottom, or Black when FLIPPED) with the
        mouse."""
        def centre(square):
            column, row = ord(square[0]) - ord("a"), 8 - int(square[1])
            if flipped:
                column, row = 7 - column, 7 - row
            return (SQUARE_A8_CENTRE[0] + SQUARE_SIZE * column,
                    SQUARE_A8_CENTRE[1] + SQUARE_SIZE * row)
        (x0, y0), (x1, y1) = centre(source), centre(target)
        self.xdotool("mousemove", x0, y0, "mousedown", 1, "mousemove", (x0 + x1) // 2,
                     (y0 + y1) // 2, "mousemove", x1, y1, "mouseup", 1)
        self.note(f"dragged {source} to {target}")

    def screenshot(self, name):
        path = os.path.join(self.dir, name + ".png")
        try:
            shot = subprocess.run([self.programs["xwd"], "-root", "-silent", "-display",
                                   self.display], capture_output=True, timeout=30,
                                  check=True).stdout
            subprocess.run([self.programs["convert"], "xwd:-", "png:" + path], input=shot,
                           capture_output=True, timeout=60, check=True)
            self.shots.append(path)
        except (subprocess.SubprocessError, OSError) as error:
            self.note(f"screenshot {name} failed: {error}")

    # --- the verdicts every scenario shares

    def zorvani_record(self):
        records = run_match.read_wrapper_records(self.logs, "zorvani")
        return records[-1] if records else None

    def check_alive(self, when):
        record = self.zorvani_record()
        if record is None or record.get("state") != "running":
            state = run_match.describe_end(record) if record else "never started"
            raise Failure(f"Zorvani is not running {when}: {state}; last line "
                          f"{record.get('last_line') if record else ''!r}")

    def common_failures(self):
        failures, warnings = [], []
        run_match.scan_lines(self.events(), failures, warnings, "xboard", False)
        records = run_match.read_wrapper_records(self.logs, "zorvani")
        if len(records) != 1:
            failures.append(f"xboard started Zorvani {len(records)} times, once expected")
        for record in records:
            problem = run_match.unclean_end(record, allow_sigterm=False)
            if problem:
                failures.append(f"Zorvani: {problem}; last line {record.get('last_line')!r}")
        return failures, warnings


def read_fen_board(path):
    """The placement and side to move of a FEN file's first line: ({square: letter}, white)."""
    with open(path) as f:
        fields = f.readline().split()
    board = {}
    for row, text in enumerate(fields[0].split("/")):
        column = 0
        for ch in text:
            if ch.isdigit():
                column += int(ch)
            else:
                board["abcdefgh"[column] + str(8 - row)] = ch
                column += 1
    return board, fields[1] == "w"


def thinking_lines(events, start, end):
    """Zorvani's thinking lines between two events: (readable matches, unreadable texts)."""
    readable, unreadable = [], []
    for _, _, kind, who, text in events[start + 1:end]:
        if kind != "recv" or who != "first":
            continue
        match = THINKING.match(text)
        if match:
            readable.append(match)
        elif UNREADABLE_THINKING.match(text):
            unreadable.append(text)
    return readable, unreadable


def first_pv_move(match):
    word = match.group(5).split()[0]
    return word.replace("-", "").lower()


def scenario_analysis(session):
    position = os.path.join(POSITIONS, "black-to-move.fen")
    board, _ = read_fen_board(position)
    analyze = session.wait_for("send", r"^analyze$", "'analyze' from xboard", timeout=30)
    session.note("xboard sent analyze")
    session.clear_menu_bar(wait=5.0)
    # A few seconds of analysis; xboard asks for the status line with "." every 2 s or so.
    time.sleep(4.5)
    session.screenshot("1-analysing")

    # Castling on the board, in the position xboard set up by edit: the engine must take it
    # (its rights come from king and rook on their squares) and analyse the new position.
    session.drag("e8", "g8")
    castled = session.wait_for("send", r"^e8g8$", "the castling e8g8 sent to Zorvani",
                               after=analyze, timeout=10)
    time.sleep(3.0)
    session.screenshot("2-after-castling")
    board.update({"g8": board.pop("e8"), "f8": board.pop("h8")})

    session.click(MENU_MODE, "the Mode menu")
    session.screenshot("3-mode-menu")
    session.click(MENU_MODE_EDIT_GAME, "Mode -> Edit Game")
    left = session.wait_for("send", r"^exit$", "'exit' after leaving analysis", after=castled,
                            timeout=10)
    time.sleep(1.0)
    session.check_alive("a second after 'exit'")
    session.screenshot("4-edit-game")

    session.press("ctrl+w")         # Mode -> Machine White: White is to move after O-O
    asked = session.wait_for("send", r"^go$", "'go' after Machine White", after=left)
    played = session.wait_for("recv", r"^move ", "a move from Zorvani after 'go'", after=asked,
                              timeout=60)
    session.screenshot("5-machine-white")

    events = session.events()
    failures = []
    before, unreadable = thinking_lines(events, analyze, castled)
    after, unreadable_after = thinking_lines(events, castled, left)
    for text in unreadable + unreadable_after:
        failures.append(f"a thinking line xboard cannot read: {text!r}")
    if len(before) < 3:
        failures.append(f"{len(before)} thinking line(s) in the first analysis, 3 or more "
                        f"expected")
    if not after:
        failures.append("no thinking line after the castling: the analysis did not restart")
    for match in after:
        source = first_pv_move(match)[:2]
        piece = board.get(source)
        if piece is None or not piece.isupper():
            failures.append(f"after O-O the analysis line {match.group(0).strip()!r} starts "
                            f"with a move that is not White's: the engine is not analysing "
                            f"the position on the board")
            break
    for index in range(analyze, left):
        _, _, kind, who, text = events[index]
        if kind == "recv" and who == "first" and text.startswith("move "):
            failures.append(f"Zorvani played '{text}' in analysis mode")
    dots = sum(1 for e in events[analyze:left] if e[2] == "send" and e[4] == ".")
    answers = sum(1 for e in events[analyze:left] if e[2] == "recv" and e[4].startswith("stat01:"))
    if answers == 0 or answers < dots - 1:   # the last "." may cross the "exit"
        failures.append(f"{dots} '.' from xboard, {answers} 'stat01:' answer(s)")
    session.note(f"analysis: {len(before)} thinking lines before the castling, {len(after)} "
                 f"after; {dots} '.', {answers} 'stat01:'; after 'exit' Zorvani played "
                 f"'{events[played][4].strip()}' "
                 f"{(events[played][1] - events[asked][1]) / 1000:.2f} s after 'go'")
    return failures


def move_now(session, after, how, press):
    """Lets Zorvani think a few seconds, then asks for its move now; returns the index of its
    move in the log."""
    asked = session.wait_for("send", r"^go$", "'go' from xboard", after=after, timeout=30)
    time.sleep(3.0)
    early = session.find("recv", r"^move ", after=asked)
    if early is not None:
        raise Failure(f"Zorvani moved before Move Now ({session.events()[early][4]!r}): the "
                      f"time control is not long enough to test it")
    press()
    request = session.wait_for("send", r"^\?$", f"'?' after Move Now ({how})", after=asked,
                               timeout=10)
    played = session.wait_for("recv", r"^move ", f"a move after '?' ({how})", after=request,
                              timeout=30)
    delay = session.ms(played) - session.ms(request)
    session.note(f"Move Now ({how}): '?' {(session.ms(request) - session.ms(asked)) / 1000:.1f} s "
                 f"into the think, the move {delay} ms later")
    if delay > PROMPT_MS:
        raise Failure(f"Move Now ({how}): the move came {delay} ms after '?', more than "
                      f"{PROMPT_MS} ms")
    return played


def scenario_move_now(session):
    played = move_now(session, -1, "Ctrl+M", lambda: session.press("ctrl+m"))
    session.screenshot("1-moved-now")
    session.press("ctrl+b")         # Mode -> Machine Black: the engine takes the side to move

    def from_menu():
        session.clear_menu_bar()
        session.click(MENU_ENGINE, "the Engine menu")
        session.screenshot("2-engine-menu")
        session.click(MENU_ENGINE_MOVE_NOW, "Engine -> Move Now")
    move_now(session, played, "Engine menu", from_menu)
    session.screenshot("3-moved-now-again")
    return []


def scenario_edit_game(session):
    asked = session.wait_for("send", r"^go$", "'go' from xboard", timeout=30)
    time.sleep(3.0)
    if session.find("recv", r"^move ", after=asked) is not None:
        raise Failure("Zorvani moved before Edit Game: the time control is not long enough to "
                      "test it")
    session.clear_menu_bar()
    session.click(MENU_MODE, "the Mode menu")
    session.click(MENU_MODE_EDIT_GAME, "Mode -> Edit Game")
    force = session.wait_for("send", r"^force$", "'force' after Edit Game", after=asked,
                             timeout=10)
    ping = session.wait_for("send", r"^ping \d+$", "'ping' after 'force'", after=force,
                            timeout=10)
    number = session.events()[ping][4].split()[1]
    pong = session.wait_for("recv", rf"^pong {number}$", f"'pong {number}'", after=ping,
                            timeout=30)
    delay = session.ms(pong) - session.ms(force)
    session.note(f"Edit Game {(session.ms(force) - session.ms(asked)) / 1000:.1f} s into the "
                 f"think: 'pong {number}' {delay} ms after 'force'")
    failures = []
    if delay > PROMPT_MS:
        failures.append(f"the pong came {delay} ms after 'force', more than {PROMPT_MS} ms: "
                        f"xboard waits for it before it takes a move")
    session.screenshot("1-edit-game")
    # The user plays Black against Machine White, so xboard shows Black at the bottom.
    session.drag("h2", "h3", flipped=True)
    session.wait_for("send", r"^h2h3$", "the move h2h3 made on the board", after=pong,
                     timeout=10)
    time.sleep(1.5)
    session.screenshot("2-moved")
    played = session.find("recv", r"^move ", after=asked)
    if played is not None:
        failures.append(f"Zorvani sent {session.events()[played][4].strip()!r} after 'force'")
    session.check_alive("after the move made in Edit Game")
    return failures


SCENARIOS = {
    "analysis": (scenario_analysis,
                 ["-loadPositionFile", os.path.join(POSITIONS, "black-to-move.fen"),
                  "-loadPositionIndex", "1", "-initialMode", "Analysis",
                  # The game after analysis: short, so the move comes soon.
                  "-timeControl", "0:30", "-timeIncrement", "0"]),
    "move-now": (scenario_move_now,
                 ["-loadPositionFile", os.path.join(POSITIONS, "white-to-move.fen"),
                  "-loadPositionIndex", "1", "-initialMode", "MachineWhite",
                  # An hour for the game: a think of about a minute, unless told to move now.
                  "-timeControl", "60", "-timeIncrement", "0"]),
    "edit-game": (scenario_edit_game,
                  ["-loadPositionFile", os.path.join(POSITIONS, "white-to-move.fen"),
                   "-loadPositionIndex", "1", "-initialMode", "MachineWhite",
                   "-timeControl", "60", "-timeIncrement", "0"]),
}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--engine", required=True, help="the Zorvani binary")
    parser.add_argument("--engine-arg", action="append", default=[],
                        help="an argument for the engine, e.g. -hash-3 (repeatable)")
    parser.add_argument("--out", required=True, help="directory for logs and screenshots")
    return parser.parse_args()


def main():
    args = parse_arguments()
    args.out = os.path.abspath(args.out)
    args.engine = os.path.abspath(args.engine)
    in_ci = os.environ.get("CI", "").lower() == "true"
    report_path = os.path.join(args.out, "report.txt")
    os.makedirs(args.out, exist_ok=True)
    if os.path.exists(report_path):
        os.remove(report_path)

    programs = {"xboard": run_match.find_program("xboard"),
                "Xvfb": run_match.find_program("Xvfb"),
                "xdotool": run_match.find_program("xdotool"),
                "xwd": run_match.find_program("xwd"),
                "convert": run_match.find_imagemagick_convert()}
    packages = {"xboard": "xboard", "Xvfb": "xvfb", "xdotool": "xdotool", "xwd": "x11-apps",
                "convert": "imagemagick"}
    missing = [packages[name] for name, path in programs.items() if not path]
    if missing:
        print(f"GUI session {args.scenario} SKIPPED: missing Debian package(s) "
              f"{' '.join(missing)} (apt-get install {' '.join(missing)})")
        return 1 if in_ci else run_match.SKIP_STATUS
    if not os.access(args.engine, os.X_OK):
        print(f"GUI session: engine {args.engine} is not an executable (build it first)")
        return 1
    for path in [args.engine] + args.engine_arg + [args.out, sys.executable]:
        if re.search(r"\s", path):
            print(f"GUI session: xboard splits engine commands at blanks: {path!r}")
            return 1

    run, options = SCENARIOS[args.scenario]
    session = Session(args, programs, args.scenario, options)
    shutil.rmtree(session.dir, ignore_errors=True)
    failures = []
    started = time.monotonic()
    try:
        session.start()
        failures += run(session)
    except Failure as failure:
        failures.append(str(failure))
        session.screenshot("failure")
    except RuntimeError as error:
        failures.append(f"could not start: {error}")
    finally:
        session.stop()
    more, warnings = session.common_failures()
    failures += more
    elapsed = time.monotonic() - started

    lines = [f"GUI session {args.scenario}: Zorvani ({args.engine}) in xboard, "
             f"{elapsed:.0f} s, {datetime.datetime.now().isoformat(timespec='seconds')}"]
    lines += [f"  {entry}" for entry in session.log]
    lines += [f"screenshot: {path}" for path in session.shots]
    lines += [f"note: {w}" for w in warnings]
    lines += [f"FAIL: {f}" for f in failures]
    lines.append(f"GUI session {args.scenario} " + ("FAILED" if failures else "passed"))
    report = "\n".join(lines) + "\n"
    with open(report_path, "w") as f:
        f.write(report)
    print(report, end="")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
