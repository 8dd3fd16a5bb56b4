#!/usr/bin/env python3
"""Runs every in-process fuzz target of a libFuzzer build for a fixed time, in parallel.

    run_fuzz.py --build build-fuzz --seconds 60 [--jobs 4] [--targets xboard,random_tab]

The instances of a target share one working corpus ($BUILD/corpus/TARGET, kept between runs)
and start from the seeds in tests/fuzz/corpus/TARGET. An instance that finds a fault is
started again for the time that is left, so a long run goes on after a finding. Every crash
(a sanitizer report, an abort from the session's checks, a leak, running out of memory) is
minimised and written to tests/fuzz/regressions/TARGET/, where `make test` replays it; a
timeout (an input that runs longer than --timeout seconds, default 120) counts as a hang and is
kept in $BUILD/findings/TARGET/; inputs over 10 s are listed. The instances' logs stay in
$BUILD/fuzz-work/. The last line is the summary:

    fuzz: E executions, C crashes, H hangs in N s

Exit status 1 when there was a crash or a hang, 2 when the fuzzer could not run.
"""

import argparse
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (binary, longest input, share of the instances)
TARGETS = {
    "xboard": ("zorvani-fuzz-xboard", 8192, 3),
    "uci": ("zorvani-fuzz-uci", 8192, 2),
    "random_tab": ("zorvani-fuzz-random-tab", 20000, 1),
}

EXECUTED = re.compile(rb"stat::number_of_executed_units:\s*(\d+)")
PROGRESS = re.compile(rb"^#(\d+)\s", re.M)
WRITTEN = re.compile(rb"Test unit written to (\S+)")
CRASH_KINDS = ("crash", "leak", "oom", "deadly")


def share_instances(names, jobs):
    """At least one instance per target, the rest by share."""
    counts = {name: 1 for name in names}
    weights = {name: TARGETS[name][2] for name in names}
    for _ in range(max(0, jobs - len(names))):
        # The target furthest below its share gets the next instance.
        name = min(names, key=lambda n: counts[n] / weights[n])
        counts[name] += 1
    return counts


class Instance(threading.Thread):
    def __init__(self, run, target, index):
        super().__init__(daemon=True)
        self.run_info = run
        self.target = target
        self.index = index
        self.executions = 0      # finished processes
        self.current = 0         # the running process, from its progress lines
        self.findings = []       # (kind, path)
        self.slow = []           # inputs that ran over 10 s, the slowest so far each time
        self.starts = 0
        self.failure = None
        self.process = None

    def command(self, seconds):
        binary, max_len, _ = TARGETS[self.target]
        run = self.run_info
        return [os.path.join(run.bin_dir, binary),
                "-max_total_time=%d" % seconds,
                "-print_final_stats=1",
                "-timeout=%d" % run.timeout,
                "-rss_limit_mb=2048",
                "-max_len=%d" % max_len,
                "-dict=" + os.path.join(HERE, "dict", self.target + ".dict"),
                "-artifact_prefix=" + run.findings_dir(self.target) + "/",
                run.corpus_dir(self.target),
                os.path.join(HERE, "corpus", self.target)]

    def run(self):
        run = self.run_info
        log_path = os.path.join(run.work, "%s-%d.log" % (self.target, self.index))
        while not run.stopping:
            seconds = int(run.deadline - time.monotonic())
            if seconds < 2 or self.starts >= 50:
                return
            self.starts += 1
            with open(log_path, "wb") as log:
                self.process = subprocess.Popen(self.command(seconds), stdout=log,
                                                stderr=subprocess.STDOUT, cwd=run.work,
                                                env=run.environment)
                self.process.wait()
            with open(log_path, "rb") as log:
                text = log.read()
            with open(log_path + ".all", "ab") as kept:
                kept.write(text)
            counted = EXECUTED.search(text)
            if counted:
                self.executions += int(counted.group(1))
            else:
                progress = PROGRESS.findall(text)
                self.executions += int(progress[-1]) if progress else 0
            self.current = 0
            found = [path.decode() for path in WRITTEN.findall(text)]
            for path in found:
                kind = os.path.basename(path).split("-")[0]
                if kind == "slow":
                    self.slow.append(path)
                else:
                    self.findings.append((kind, path))
            if self.process.returncode != 0 and not found and not run.stopping:
                self.failure = text[-3000:].decode("latin-1")
                return

    def progress(self):
        """Executions so far, the running process included."""
        run = self.run_info
        try:
            with open(os.path.join(run.work, "%s-%d.log" % (self.target, self.index)), "rb") as f:
                f.seek(0, os.SEEK_END)
                f.seek(max(0, f.tell() - 4096))
                lines = PROGRESS.findall(f.read())
        except OSError:
            lines = []
        return self.executions + (int(lines[-1]) if lines and self.process and
                                  self.process.poll() is None else 0)


class Run:
    def __init__(self, options):
        self.build = os.path.abspath(options.build)
        self.bin_dir = os.path.join(self.build, "tests")
        self.timeout = options.timeout
        # Logs and the instances' temporary directories; emptied at the start of every run.
        self.work = os.path.join(self.build, "fuzz-work")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        # The instances' working directories (random.tab is written there at every input of
        # the random.tab target) in memory when the machine has a tmpfs for it.
        shm = "/dev/shm"
        self.scratch = tempfile.mkdtemp(prefix="zorvani-fuzz-",
                                        dir=shm if os.access(shm, os.W_OK) else self.work)
        self.environment = dict(os.environ)
        self.environment["TMPDIR"] = self.scratch
        self.environment.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
        self.environment.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        symbolizer = shutil.which("llvm-symbolizer") or shutil.which("llvm-symbolizer-14")
        if symbolizer:
            self.environment.setdefault("ASAN_SYMBOLIZER_PATH", symbolizer)
        self.stopping = False
        self.deadline = 0

    def corpus_dir(self, target):
        path = os.path.join(self.build, "corpus", target)
        os.makedirs(path, exist_ok=True)
        return path

    def findings_dir(self, target):
        path = os.path.join(self.build, "findings", target)
        os.makedirs(path, exist_ok=True)
        return path


def show_input(path, limit=600):
    with open(path, "rb") as f:
        data = f.read()
    text = repr(data[:limit])[2:-1]
    return text + ("..." if len(data) > limit else "")


def minimise(run, target, path):
    """The crash minimised (at most a minute) into tests/fuzz/regressions/TARGET/."""
    binary = os.path.join(run.bin_dir, TARGETS[target][0])
    smaller = path + ".min"
    subprocess.run([binary, "-minimize_crash=1", "-max_total_time=60", "-runs=200000",
                    "-exact_artifact_path=" + smaller, path], cwd=run.work, env=run.environment,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    chosen = smaller if os.path.exists(smaller) else path
    with open(chosen, "rb") as f:
        data = f.read()
    kind = os.path.basename(path).split("-")[0]
    name = "%s-%s" % (kind, hashlib.sha1(data).hexdigest()[:12])
    folder = os.path.join(HERE, "regressions", target)
    os.makedirs(folder, exist_ok=True)
    kept = os.path.join(folder, name)
    with open(kept, "wb") as f:
        f.write(data)
    report = subprocess.run([binary, kept], cwd=run.work, env=run.environment,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return kept, report.stdout.decode("latin-1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--targets", default=",".join(TARGETS))
    # Some legitimate inputs take tens of seconds under the sanitizers on a loaded machine (a
    # depth-2 search whose capture search explodes in a position full of promotions): a hang is
    # an input that has not ended after two minutes.
    parser.add_argument("--timeout", type=int, default=120, help="seconds before an input hangs")
    parser.add_argument("--progress", type=int, default=0,
                        help="print the executions so far every so many seconds")
    parser.add_argument("--executions", type=int, default=0,
                        help="stop early once the instances have run this many inputs in all")
    options = parser.parse_args()

    names = [name for name in options.targets.split(",") if name]
    unknown = [name for name in names if name not in TARGETS]
    if unknown or not names:
        print("run_fuzz: unknown targets %s (known: %s)" % (unknown, ", ".join(TARGETS)))
        return 2
    run = Run(options)
    for name in names:
        binary = os.path.join(run.bin_dir, TARGETS[name][0])
        if not os.access(binary, os.X_OK):
            print("run_fuzz: %s is missing (make fuzz builds it)" % binary)
            return 2

    counts = share_instances(names, max(options.jobs, len(names)))
    print("run_fuzz: %d s, %s; working directory %s" % (
        options.seconds, ", ".join("%s x%d" % (n, counts[n]) for n in names), run.work))
    sys.stdout.flush()
    start = time.monotonic()
    run.deadline = start + options.seconds
    instances = [Instance(run, name, i) for name in names for i in range(counts[name])]
    for instance in instances:
        instance.start()
    def stop_all():
        # libFuzzer prints its statistics on SIGTERM too (the engine takes SIGINT for itself).
        run.stopping = True
        for instance in instances:
            if instance.process and instance.process.poll() is None:
                instance.process.terminate()
        for instance in instances:
            instance.join()

    # A run in the background ignores SIGINT; SIGTERM ends it the same way as ^C.
    def interrupted(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupted)
    try:
        last = start
        while any(instance.is_alive() for instance in instances):
            time.sleep(1)
            now = time.monotonic()
            due = options.progress and now - last >= options.progress
            if not due and not (options.executions and int(now - start) % 10 == 0):
                continue
            done = sum(instance.progress() for instance in instances)
            if due:
                last = now
                found = sum(len(instance.findings) for instance in instances)
                print("run_fuzz: %d s, %d executions, %d findings" % (now - start, done, found))
                sys.stdout.flush()
            if options.executions and done >= options.executions:
                print("run_fuzz: %d executions reached, stopping" % done)
                stop_all()
    except KeyboardInterrupt:
        stop_all()
    elapsed = int(round(time.monotonic() - start))

    failures = [instance for instance in instances if instance.failure]
    for instance in failures:
        print("run_fuzz: %s instance %d could not run:\n%s" % (
            instance.target, instance.index, instance.failure))

    crashes, hangs = [], []
    for name in names:
        mine = [i for i in instances if i.target == name]
        executions = sum(i.executions for i in mine)
        corpus = len(os.listdir(run.corpus_dir(name)))
        print("run_fuzz: %s: %d instances, %d executions (%d/s per instance), corpus of %d inputs"
              % (name, len(mine), executions, executions // max(1, elapsed) // len(mine), corpus))
        seen = set()
        for instance in mine:
            for kind, path in instance.findings:
                if path in seen or not os.path.exists(path):
                    continue
                seen.add(path)
                (hangs if kind == "timeout" else crashes).append((name, kind, path))

    for name, kind, path in crashes[:5]:
        kept, report = minimise(run, name, path)
        print("run_fuzz: CRASH (%s) in %s, kept as %s: %s" % (kind, name, kept, show_input(kept)))
        print("\n".join(report.splitlines()[-40:]))
    if len(crashes) > 5:
        print("run_fuzz: %d more crashes in %s" % (len(crashes) - 5,
                                                    os.path.join(run.build, "findings")))
    slow = sorted({path for instance in instances for path in instance.slow
                   if os.path.exists(path)})
    if slow:
        print("run_fuzz: %d inputs ran over 10 s (no fault): %s" % (len(slow), " ".join(slow)))
    for name, kind, path in hangs:
        print("run_fuzz: HANG in %s (over %d s), %s: %s" % (name, options.timeout, path,
                                                            show_input(path)))

    total = sum(instance.executions for instance in instances)
    shutil.rmtree(run.scratch, ignore_errors=True)
    print("fuzz: %d executions, %d crashes, %d hangs in %d s"
          % (total, len(crashes), len(hangs), elapsed))
    if failures:
        return 2
    return 1 if crashes or hangs else 0


if __name__ == "__main__":
    sys.exit(main())
