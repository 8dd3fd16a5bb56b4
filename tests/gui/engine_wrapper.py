#!/usr/bin/env python3
"""Starts one chess engine for xboard and records how it lived and died.

xboard does not notice an engine that dies: it keeps waiting and lets the dead side lose on
time. So every engine of a GUI match starts through this wrapper, which sits between xboard and
the engine, passes every byte both ways unchanged, tees both streams to files, forwards the
signals xboard sends (SIGINT before each move to engines that want it, SIGTERM after "quit"),
and writes a status record: exit status or signal, whether xboard had already said goodbye
("quit" or end of input) when the engine ended, and the engine's last line.

Zorvani prints its allocation counters only when its input ends, not on "quit". With
--quit-mode eof the wrapper turns xboard's "quit" into the end of the engine's input so the
counters can be checked; with --quit-mode forward "quit" is passed on and the engine must leave
by itself. The alternate modes switch between the two from one launch to the next (xboard
starts a fresh Zorvani process for every game), so a match exercises both ways out.

Usage: engine_wrapper.py --log-dir DIR --name NAME [--quit-mode MODE] -- COMMAND [ARGS...]
"""

import argparse
import json
import os
import selectors
import signal
import subprocess
import sys
import time

# After "quit" (or the end of input) an engine has this long to end by itself.
QUIT_GRACE_SECONDS = 2.0

FORWARDED_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)


def claim_sequence_number(log_dir, name):
    """Returns the first free launch number for NAME in LOG_DIR, claimed atomically."""
    number = 1
    while True:
        path = os.path.join(log_dir, f"{name}-{number}.status.json")
        try:
            fd = os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
            os.close(fd)
            return number
        except FileExistsError:
            number += 1


def chosen_quit_mode(mode, number):
    if mode in ("eof", "forward"):
        return mode
    first, second = ("eof", "forward") if mode == "alternate-eof-first" else ("forward", "eof")
    return first if number % 2 == 1 else second


class Record:
    """The status file, rewritten whole after every event so a killed wrapper leaves it valid."""

    def __init__(self, path, fields):
        self.path = path
        self.fields = fields
        self.save()

    def update(self, **changes):
        self.fields.update(changes)
        self.save()

    def save(self):
        temporary = self.path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(self.fields, f, indent=1)
        os.replace(temporary, self.path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log-dir", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--quit-mode", default="forward",
                        choices=["forward", "eof", "alternate-eof-first", "alternate-quit-first"])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no engine command given")

    os.makedirs(args.log_dir, exist_ok=True)
    number = claim_sequence_number(args.log_dir, args.name)
    base = os.path.join(args.log_dir, f"{args.name}-{number}")
    quit_mode = chosen_quit_mode(args.quit_mode, number)
    t0 = time.monotonic()

    def now():
        return round(time.monotonic() - t0, 3)

    record = Record(base + ".status.json", {
        "name": args.name, "launch": number, "command": command, "cwd": os.getcwd(),
        "wrapper_pid": os.getpid(), "quit_mode": quit_mode, "started": time.time(),
        "state": "starting", "signals": {},
    })

    stdin_log = open(base + ".in.log", "wb", buffering=0)
    stdout_log = open(base + ".out.log", "wb", buffering=0)
    stderr_log = open(base + ".err.log", "wb", buffering=0)

    engine = None
    goodbye_at = None        # when xboard said "quit", sent SIGTERM or closed the input

    def forward_signal(signum, _frame):
        nonlocal goodbye_at
        name = signal.Signals(signum).name
        counts = record.fields["signals"]
        counts[name] = counts.get(name, 0) + 1
        record.update(last_signal={"signal": name, "at": now()})
        if signum == signal.SIGTERM:
            # xboard sends SIGTERM along with "quit" to engines that did not refuse it.
            if goodbye_at is None:
                goodbye_at = now()
            record.update(sigterm_received=now())
        if engine is not None:
            try:
                engine.send_signal(signum)
            except ProcessLookupError:
                pass

    # Handlers (not SIG_IGN, which the engine would inherit) from before the engine starts,
    # so an early signal from xboard cannot end the wrapper.
    for s in FORWARDED_SIGNALS:
        signal.signal(s, forward_signal)

    try:
        engine = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=stderr_log, bufsize=0)
    except OSError as error:
        record.update(state="failed to start", error=str(error))
        return 127
    record.update(state="running", engine_pid=engine.pid)
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    gui_in = 0
    gui_out = 1
    engine_in = engine.stdin.fileno()
    engine_out = engine.stdout.fileno()

    selector = selectors.DefaultSelector()
    selector.register(gui_in, selectors.EVENT_READ, "gui")
    selector.register(engine_out, selectors.EVENT_READ, "engine")

    gui_pending = b""        # partial line from xboard, kept to spot "quit"
    engine_tail = b""        # last bytes of engine output, for its last line
    gui_open = True          # xboard's end of the engine's output pipe still accepts data
    engine_input_open = True

    def close_engine_input():
        nonlocal engine_input_open
        if engine_input_open:
            engine_input_open = False
            try:
                engine.stdin.close()
            except OSError:
                pass

    def send_to_engine(data):
        if engine_input_open and data:
            try:
                os.write(engine_in, data)
            except OSError:
                close_engine_input()

    def handle_gui_bytes(data):
        """Passes xboard's bytes on line by line, acting on "quit" as the mode says."""
        nonlocal gui_pending, goodbye_at
        gui_pending += data
        while b"\n" in gui_pending:
            line, gui_pending = gui_pending.split(b"\n", 1)
            if line.strip() == b"quit":
                if goodbye_at is None:
                    goodbye_at = now()
                record.update(quit_received=now())
                if quit_mode == "eof":
                    close_engine_input()
                    continue
            send_to_engine(line + b"\n")

    engine_done = False
    while not engine_done:
        timeout = None
        if goodbye_at is not None:
            timeout = max(0.0, goodbye_at + QUIT_GRACE_SECONDS - now())
        events = selector.select(timeout)
        if not events and goodbye_at is not None and now() >= goodbye_at + QUIT_GRACE_SECONDS:
            # The engine did not leave after its goodbye (a search that never ends reads no
            # input): record that and end it, well before xboard's own kill reaches us.
            record.update(hung_after_quit=True)
            close_engine_input()
            try:
                engine.wait(timeout=0.3)
            except subprocess.TimeoutExpired:
                engine.kill()
            break
        for key, _ in events:
            if key.data == "gui":
                try:
                    data = os.read(gui_in, 65536)
                except OSError:
                    data = b""
                if data:
                    stdin_log.write(data)
                    handle_gui_bytes(data)
                else:
                    selector.unregister(gui_in)
                    if gui_pending:
                        send_to_engine(gui_pending)
                        gui_pending = b""
                    if goodbye_at is None:
                        goodbye_at = now()
                        record.update(gui_input_ended=goodbye_at)
                    close_engine_input()
            else:
                try:
                    data = os.read(engine_out, 65536)
                except OSError:
                    data = b""
                if not data:
                    engine_done = True
                    break
                stdout_log.write(data)
                engine_tail = (engine_tail + data)[-4096:]
                if gui_open:
                    try:
                        os.write(gui_out, data)
                    except OSError:
                        gui_open = False

    code = engine.wait()
    lines = [l for l in engine_tail.decode("latin-1").splitlines() if l.strip()]
    result = {"state": "ended", "ended": now(), "last_line": lines[-1] if lines else ""}
    if code < 0:
        result.update(exit_signal=signal.Signals(-code).name, exit_status=None)
    else:
        result.update(exit_signal=None, exit_status=code)
    result["ended_before_goodbye"] = goodbye_at is None
    record.update(**result)
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
