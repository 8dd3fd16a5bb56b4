#!/usr/bin/env bash
# Valgrind memcheck over a whole self-play game: one process plays both sides, 40 moves each
# at depth 3 ("go" after every move hands the engine the side to move), then takes moves back
# and starts a second game. Fails on any memcheck error or leak, and unless the engine's own
# allocation counters print 0 at exit.
#
#   tests/reliability/memcheck.sh [ENGINE]      (default build/zorvani)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
engine="$(realpath "${1:-$root/build/zorvani}")"
command -v valgrind >/dev/null || { echo "memcheck: valgrind not found (Debian package valgrind)"; exit 2; }
[ -x "$engine" ] || { echo "memcheck: no engine at $engine"; exit 2; }

work="$(mktemp -d /tmp/zorvani-memcheck.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The fixed keys make the game the same on every run.
cp "$root/tests/transcripts/fixtures/fixed-random.tab" "$work/random.tab"

plies=80
{
  printf 'xboard\nprotover 2\nnew\nsd 3\nnopost\n'
  for _ in $(seq "$plies"); do printf 'go\n'; done
  printf 'force\nundo 10\nremove\ndraw\nnew\nsd 1\ne2e4\n'
} >"$work/input"

status=0
(cd "$work" && valgrind -q --error-exitcode=99 --leak-check=full \
   --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible \
   "$engine" <input >output 2>valgrind.log) || status=$?

moves=$(grep -c '^move ' "$work/output" || true)
echo "memcheck: exit status $status, $moves engine moves"
if [ -s "$work/valgrind.log" ]; then
  echo "memcheck: valgrind reported:"
  cat "$work/valgrind.log"
fi
failed=0
[ "$status" -eq 0 ] || failed=1
# 79 plies of self-play and the reply in the second game: the input is all there from the start,
# so the last search finds the "force" after it at its first poll, and a force during a think
# stops it without a move, as it does when xboard leaves a game.
expected=$((plies - 1 + 1))
if [ "$moves" -ne "$expected" ]; then
  echo "memcheck: expected $expected engine moves"
  failed=1
fi
for counter in "Allocated move lists: 0" "Allocated path moves: 0"; do
  if ! grep -qx "$counter" "$work/output"; then
    echo "memcheck: missing \"$counter\"; the end of the output:"
    tail -5 "$work/output"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "memcheck: no error, no leak, counters 0"
exit $failed
