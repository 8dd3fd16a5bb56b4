#!/usr/bin/python3
"""Plays Zorvani in pychess, through pychess's own engine classes, and judges what pychess made
of it.

pychess (Debian package pychess) drives engines from its game model: its xboard-protocol class
(CECPEngine) reads the engine's moves with its move parser (parseAny, which takes a move holding
a "-" for long algebraic notation) and ends the game with "invalid engine move" when a move does
not parse or is not legal; its hint panel takes an analysing engine's thinking lines and shows
them only when every move of the PV parses (listToMoves with validation; a line that arrives
after the position changed is dropped). This script runs a
whole game of Zorvani speaking xboard against Zorvani speaking UCI, from a loaded position, with
a third Zorvani (xboard) as the hint analyser, on pychess's asyncio and GLib loops without a
window, and fails unless: the game ends by a chess result (mate, resignation, draw by rule,
agreement or pychess's adjudication; not an invalid move, a dead engine or a time forfeit), the
analyser sent PVs that pychess parses whole, and none that it could not read in any position
of the game (a line that arrives as the position changes belongs to the one before or after).

Needs Debian's /usr/bin/python3 (pychess's modules are installed for it) and a display for
pychess's Gtk imports: without DISPLAY it starts Xvfb. Without pychess or Xvfb it exits with
status 77 (CI=true: status 1).

    /usr/bin/python3 tests/gui/run_pychess.py --engine build/zorvani --out DIR
"""

import argparse
import asyncio
import io
import json
import os
import shutil
import sys
import tempfile
import time

SKIP_STATUS = 77


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True, help="the Zorvani binary")
    parser.add_argument("--out", required=True, help="directory for report.txt and logs")
    parser.add_argument("--fen", default="r3k2r/pbppqppp/1pn2n2/4p3/2B1P3/2NP1N2/PPP2PPP/"
                                         "R2Q1RK1 b - - 0 8",
                        help="the position the game starts from")
    parser.add_argument("--seconds", type=int, default=40, help="each side's clock")
    parser.add_argument("--gain", type=int, default=0, help="seconds added a move")
    parser.add_argument("--max-moves", type=int, default=60,
                        help="the game is stopped as a success after this many moves")
    parser.add_argument("--xboard-colour", choices=("white", "black"), default="black",
                        help="the colour Zorvani plays over xboard (UCI has the other)")
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--own-display", action="store_true",
                        help="start a virtual display even when DISPLAY is set")
    parser.add_argument("--uci-engine", help="another engine for the UCI side (to try the "
                                             "runner out; default --engine)")
    parser.add_argument("--xboard-engine", help="another engine for the xboard side and the "
                                                "analyser (default --engine)")
    return parser.parse_args()


def main():
    args = parse_arguments()
    args.out = os.path.abspath(args.out)
    args.engine = os.path.abspath(args.engine)
    in_ci = os.environ.get("CI", "").lower() == "true"
    os.makedirs(args.out, exist_ok=True)
    report_path = os.path.join(args.out, "report.txt")
    if os.path.exists(report_path):
        os.remove(report_path)
    # pychess's Gtk imports want a display: a virtual one of its own unless one is given.
    xvfb = None
    if not os.environ.get("DISPLAY") or args.own_display:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import run_match
        program = run_match.find_program("Xvfb")
        if not program:
            print("pychess game SKIPPED: no Xvfb (Debian package xvfb)")
            return 1 if in_ci else SKIP_STATUS
        xvfb, os.environ["DISPLAY"] = run_match.start_xvfb(program,
                                                           os.path.join(args.out, "xvfb.txt"))
    try:
        return play_game(args, in_ci, report_path)
    finally:
        if xvfb is not None:
            run_match.stop_process_group(xvfb, grace=5)


def play_game(args, in_ci, report_path):
    # pychess keeps its settings and engine list under HOME: a fresh one for each run.
    home = os.path.join(args.out, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    os.environ["HOME"] = home
    os.environ.pop("XDG_CONFIG_HOME", None)
    os.environ.pop("XDG_DATA_HOME", None)
    try:
        import gi
        gi.require_version("Gtk", "3.0")
        gi.require_version("GLib", "2.0")
        from gi.repository import GLib
        from pychess.System import conf
        from pychess.Players.engineNest import discoverer, md5_sum
        from pychess.Utils.GameModel import GameModel
        from pychess.Utils.TimeModel import TimeModel
        from pychess.Utils import const
        from pychess.Utils.const import WHITE, BLACK, ANALYZING, HINT, reprResult, \
            UNFINISHED_STATES
        from pychess.Utils.Move import listToMoves, toAN
        from pychess.Variants.normal import NormalBoard
        from pychess.Savers import pgn as pgn_saver
    except (ImportError, ValueError) as error:
        print(f"pychess game SKIPPED: pychess's modules do not import ({error}); install the "
              f"Debian package pychess and run with /usr/bin/python3")
        return 1 if in_ci else SKIP_STATUS
    if not os.access(args.engine, os.X_OK):
        print(f"pychess game: engine {args.engine} is not an executable (build it first)")
        return 1

    work = os.path.join(args.out, "engines")
    os.makedirs(work, exist_ok=True)
    wrapper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "engine_wrapper.py")

    def engine(name, protocol):
        binary = os.path.abspath((args.uci_engine if protocol == "uci" else args.xboard_engine)
                                 or args.engine)
        directory = os.path.join(work, name)
        os.makedirs(directory, exist_ok=True)
        # Through the wrapper, so that every line each way lands in a log.
        return {"name": name, "protocol": protocol, "command": sys.executable,
                "args": [wrapper, "--log-dir", work, "--name", name, "--quit-mode", "forward",
                         "--", binary],
                "md5": md5_sum(binary), "workingDirectory": directory, "country": "",
                "comment": "", "level": 20, "recheck": False}

    conf.set("book_depth_max", 0)
    xboard_white = args.xboard_colour == "white"
    lines = []
    failures = []
    analysed = {"lines": 0, "parsed": 0, "bad": [], "late": []}
    finished = asyncio.Event()
    state = {}

    async def play():
        model = GameModel(TimeModel(args.seconds, args.gain), NormalBoard)
        engines = {"xboard": engine("zorvani-xboard", "xboard"),
                   "uci": engine("zorvani-uci", "uci")}
        white = engines["xboard" if xboard_white else "uci"]
        black = engines["uci" if xboard_white else "xboard"]
        players = []
        for colour, entry in ((WHITE, white), (BLACK, black)):
            players.append(await discoverer.initPlayerEngine(
                entry, colour, 20, NormalBoard, args.seconds, args.gain, 0, True))
        model.setPlayers(players)
        analyser = await discoverer.initAnalyzerEngine(engine("zorvani-hint", "xboard"),
                                                       ANALYZING, NormalBoard)
        analyser.setOptionInitialBoard(model)
        model.spectators[HINT] = analyser

        def on_analyze(engine_, analysis):
            for line in analysis:
                if line is None:
                    continue
                ply, moves, score, depth, nps = line
                analysed["lines"] += 1
                # A line that reaches pychess after the next move was played belongs to the
                # position before: pychess drops it, and so does this count.
                boards = [engine_.board] + list(reversed(model.boards[-3:]))
                errors = []
                for board in boards:
                    try:
                        pv = listToMoves(board.clone(), moves, validate=True)
                    except Exception as error:   # pychess's ParsingError and its kin
                        errors.append(f"{type(error).__name__}: {error}")
                        continue
                    if len(pv) == len(moves):
                        analysed["parsed"] += 1
                        break
                    errors.append(f"{len(pv)} of {len(moves)} moves read")
                else:
                    analysed["late"].append((moves, errors[0]))
        analyser.connect("analyze", on_analyze)

        def on_moved(model_, *rest):
            state["moves"] = len(model_.moves)
            if len(model_.moves) >= 2 * args.max_moves and model_.status in UNFINISHED_STATES:
                state["stopped"] = True
                finished.set()
        model.connect("game_changed", on_moved)

        def on_ended(model_, reason):
            state["status"] = model_.status
            state["reason"] = reason
            finished.set()
        model.connect("game_ended", on_ended)

        pgn = f'[FEN "{args.fen}"]\n[SetUp "1"]\n\n*\n'
        model.loadAndStart(io.StringIO(pgn), pgn_saver, 0, -1)
        state["model"] = model
        try:
            await asyncio.wait_for(finished.wait(), args.timeout)
        except asyncio.TimeoutError:
            state["timeout"] = True
        # Lines not read in the positions around their arrival: read in any position of the
        # game, they were late or early; read in none, pychess cannot read them at all.
        # pychess starts its analyser with "new" and "analyze" before it sends the position, so
        # the first lines may be about the initial position.
        for moves, error in analysed["late"]:
            for board in list(model.boards) + [NormalBoard(setup=True)]:
                try:
                    if len(listToMoves(board.clone(), moves, validate=True)) == len(moves):
                        analysed["parsed"] += 1
                        break
                except Exception:
                    continue
            else:
                analysed["bad"].append(f"{' '.join(moves)} ({error})")
        state["pgn"] = " ".join(toAN(b, m) for b, m in zip(model.boards, model.moves))
        state["invalid"] = [getattr(p, "invalid_move", None) for p in model.players]
        for player in list(model.players) + list(model.spectators.values()):
            try:
                player.end(model.status, model.reason if hasattr(model, "reason") else 0)
            except Exception:
                pass
        await asyncio.sleep(1.0)

    loop = asyncio.SelectorEventLoop()
    asyncio.set_event_loop(loop)
    context = GLib.MainContext.default()

    def pump():
        while context.pending():
            context.iteration(False)
        loop.call_later(0.01, pump)
    pump()
    started = time.monotonic()
    loop.run_until_complete(play())
    elapsed = time.monotonic() - started

    model = state.get("model")
    status, reason = state.get("status"), state.get("reason")
    # The reasons a game of chess ends; pychess ends on an unreadable or illegal engine move
    # with WON_ADJUDICATION, on a dead engine with *_ENGINE_DIED.
    chess_reasons = {name: getattr(const, name) for name in (
        "WON_MATE", "WON_RESIGN", "DRAW_STALEMATE", "DRAW_REPETITION", "DRAW_50MOVES",
        "DRAW_INSUFFICIENT", "DRAW_AGREE", "DRAW_LENGTH")}
    reason_names = {getattr(const, name): name for name in dir(const)
                    if name.startswith(("WON_", "DRAW_", "ABORTED_", "ADJOURNED_")) or
                    name.endswith("_ENGINE_DIED") or name == "UNKNOWN_REASON"}
    ending = (f"{reprResult[status]} ({reason_names.get(reason, reason)})"
              if status is not None else
              f"stopped after {state.get('moves', 0)} plies" if state.get("stopped") else
              "no end")
    lines.append(f"pychess game: Zorvani over xboard as "
                 f"{'White' if xboard_white else 'Black'}, over UCI as the other, from "
                 f"{args.fen}, {args.seconds} s + {args.gain} s, {elapsed:.0f} s: {ending}")
    lines.append(f"  moves: {state.get('pgn', '')}")
    lines.append(f"  hint analyser: {analysed['lines']} PV(s) received, {analysed['parsed']} "
                 f"read whole by pychess")
    if state.get("timeout"):
        failures.append(f"the game neither ended nor reached {args.max_moves} moves within "
                        f"{args.timeout:g} s")
    if status is not None and reason not in chess_reasons.values():
        failures.append(f"the game ended by {reason_names.get(reason, reason)}, not by chess")
    for invalid in state.get("invalid", []):
        if invalid:
            failures.append(f"pychess could not read the engine move {invalid!r}")
    if analysed["parsed"] == 0:
        failures.append("the hint analyser sent no PV that pychess could read")
    for bad in analysed["bad"][:5]:
        failures.append(f"a PV pychess could not read: {bad}")
    for record_path in sorted(os.listdir(work)):
        if record_path.endswith(".status.json"):
            with open(os.path.join(work, record_path)) as f:
                record = json.load(f)
            if record.get("exit_signal") not in (None, "SIGTERM", "SIGKILL") or \
                    record.get("ended_before_goodbye") and record.get("exit_status") != 0:
                failures.append(f"{record_path}: the engine ended badly: {record}")
    lines += [f"FAIL: {f}" for f in failures]
    lines.append("pychess game " + ("FAILED" if failures else "passed"))
    report = "\n".join(lines) + "\n"
    with open(report_path, "w") as f:
        f.write(report)
    print(report, end="")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
