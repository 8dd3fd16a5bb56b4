#!/usr/bin/env bash
# Whether two builds of one commit compiled the same engine: the instructions that callgrind
# counts for the bench of each, and for the engine's own search of a fixed UCI session, must
# agree within 0.1 % (a few hundred instructions vary from run to run). CI compares the build
# that a new user's `make run && make test` leaves with a fresh `make build`: a build folder that
# has gone through other targets first must still hold the profile-guided binaries, never ones
# compiled with a missing or stale profile.
#
#   trained_build.sh BUILD REFERENCE_BUILD       (valgrind: Debian package valgrind)
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD REFERENCE_BUILD" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
reference=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one run: the command's standard input from the file given first.
count() {
  local input=$1
  shift
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 \
     >/dev/null | sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p')
}

# A search that stops at its depth (the input's end stops only unbounded ones), on a fixed table.
printf 'uci\nsetoption name Hash value 10\nposition startpos moves e2e4 c7c5 g1f3\ngo depth 6\n' \
  >"$work/session.txt"

status=0
for program in zorvani-bench zorvani; do
  input=/dev/null
  [ "$program" = zorvani ] && input="$work/session.txt"
  ours=$(count "$input" "$build/$program")
  theirs=$(count "$input" "$reference/$program")
  if [ -z "$ours" ] || [ -z "$theirs" ]; then
    echo "trained_build: no instruction count for $program"
    exit 1
  fi
  # Within 0.1 %: 1000 * |ours - theirs| <= theirs.
  difference=$((ours > theirs ? ours - theirs : theirs - ours))
  verdict=ok
  if [ $((1000 * difference)) -gt "$theirs" ]; then
    verdict=DIFFERS
    status=1
  fi
  echo "trained_build: $program $ours instructions in $1, $theirs in $2: $verdict"
done
exit $status
