#!/usr/bin/env bash
# Fuzzes the command loop: AFL++ feeds mutated protocol sessions to an instrumented
# AddressSanitizer/UndefinedBehaviorSanitizer build of the real engine through standard input.
#
#   tests/fuzz/run_fuzz.sh [SECONDS]      (default 60)
#
# The fuzz build defines ZORVANI_FUZZ_BUILD, which stops every search at depth 2, so that a
# mutated "sd 9" or "st 600" costs milliseconds, not minutes. The engine keeps random.tab in its
# working directory: every run starts in a fresh temporary directory holding the fixed test
# file, so all inputs play with the same keys.
#
# Exit status 1 when AFL++ found a crash (each one is printed, replayed with its sanitizer
# report and kept under $FUZZ_BUILD/findings) or an input that still hangs with a generous
# timeout; 2 when the fuzzer itself could not run; 0 otherwise.
# Environment: FUZZ_BUILD (build directory, default build-fuzz), FUZZ_JOBS (parallel fuzzer
# instances, default up to 8), FUZZ_KEEP=1 keeps the working directory.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD:-$root/build-fuzz}"
here="$root/tests/fuzz"

for tool in afl-fuzz afl-clang-fast++; do
  command -v "$tool" >/dev/null || { echo "run_fuzz: $tool not found (Debian package afl++)"; exit 2; }
done

# AFL_QUIET keeps the instrumentation banner out of the build log.
log="$(mktemp /tmp/zorvani-fuzz-build.XXXXXX)"
if [ ! -f "$build/CMakeCache.txt" ]; then
  AFL_QUIET=1 CXX=afl-clang-fast++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORVANI_SANITIZE=ON -DCMAKE_CXX_FLAGS="-DZORVANI_FUZZ_BUILD" >"$log" 2>&1 ||
    { cat "$log"; rm -f "$log"; exit 2; }
fi
AFL_QUIET=1 cmake --build "$build" -j "$(nproc)" --target zorvani >"$log" 2>&1 ||
  { cat "$log"; rm -f "$log"; exit 2; }
rm -f "$log"
engine="$build/zorvani"

work="$(mktemp -d /tmp/zorvani-fuzz.XXXXXX)"
if [ "${FUZZ_KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
cp "$root/tests/transcripts/fixtures/fixed-random.tab" "$work/random.tab"

# Leak checks at every exit would halve the speed; the memcheck run covers leaks. A sanitizer
# finding must end in abort() so that AFL++ sees a crash and not a plain exit status.
export ASAN_OPTIONS="abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:symbolize=0"
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export AFL_FAST_CAL=1 AFL_NO_WARN_INSTABILITY=1

# Inputs stay below 8 kB: a session that long already holds hundreds of commands, and each
# byte can cost a millisecond ("new" costs a few), so a longer input only tests patience.
# -hash-3 gives the smallest table (1.3 MB): "new" is in almost every input, and clearing the
# default 10 MB table would cost a third of each run. It also turns "memory" off, so no input
# asks for a 160 MB table; the transcripts cover that command.
jobs="${FUZZ_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}"
echo "run_fuzz: fuzzing $engine for $seconds s with $jobs instance(s) in $work"
pids=()
for i in $(seq 1 "$jobs"); do
  role=(-M main)
  [ "$i" -gt 1 ] && role=(-S "secondary$i")
  (cd "$work" && exec afl-fuzz "${role[@]}" -i "$here/corpus" -o "$work/out" \
     -x "$here/protocol.dict" -m none -t 2000 -G 8192 -V "$seconds" -- "$engine" -hash-3) \
     >"$work/afl-$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "run_fuzz: afl-fuzz instance $((i + 1)) failed:"
    tail -30 "$work/afl-$((i + 1)).log"
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 2

python3 "$here/fuzz_stats.py" "$work"/out/*/fuzzer_stats

status=0
shopt -s nullglob
crashes=("$work"/out/*/crashes/id:*)
hangs=("$work"/out/*/hangs/id:*)

# Shows an input with the escapes a transcript case would use.
show_input() { python3 -c 'import sys; print(repr(open(sys.argv[1], "rb").read())[2:-1])' "$1"; }

keep_finding() {
  mkdir -p "$build/findings"
  local name
  name="$1-$(sha1sum "$2" | cut -c1-12)"
  cp "$2" "$build/findings/$name"
  echo "$name"
}

if [ ${#crashes[@]} -gt 0 ]; then
  for input in "${crashes[@]}"; do
    name="$(keep_finding crash "$input")"
    echo "run_fuzz: CRASH $name, input: $(show_input "$input")"
    (cd "$work" && ASAN_OPTIONS="detect_leaks=0:symbolize=1" \
       UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:symbolize=1" \
       "$engine" -hash-3 <"$input" >/dev/null) 2>&1 | head -40 || true
  done
  status=1
fi

# AFL++ calls an input a hang after 2 s; a sanitizer build playing a long input can need that
# legitimately. Only an input that does not finish in 60 s either, or then crashes, counts;
# the first few are replayed, in parallel.
replay_hang() {
  local rc=0
  (cd "$work" && timeout 60 "$engine" -hash-3 <"$1" >/dev/null 2>&1) || rc=$?
  if [ $rc -eq 124 ] || [ $rc -gt 128 ]; then
    echo "run_fuzz: HANG (exit $rc) $(keep_finding hang "$1"), input: $(show_input "$1")"
    return 1
  fi
}
hang_pids=()
for input in "${hangs[@]:0:8}"; do
  replay_hang "$input" &
  hang_pids+=($!)
done
for pid in "${hang_pids[@]}"; do
  wait "$pid" || status=1
done
[ ${#hangs[@]} -le 8 ] || echo "run_fuzz: ${#hangs[@]} slow inputs, only the first 8 replayed"

if [ $status -eq 0 ]; then
  echo "run_fuzz: no finding"
else
  echo "run_fuzz: inputs kept in $build/findings"
fi
exit $status
