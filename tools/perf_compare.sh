#!/usr/bin/env bash
# Perft speed of zorvani-perft beside Stockfish's on the same positions, measured in one run,
# then zorvani-bench, then the search's node rate beside HoiChess's (tools/node_rate.py: st
# searches of the same four positions, runs alternating) and, with BASE_BUILD, beside another
# build of Zorvani. Both perfts count the last ply without making its moves. Each figure is the
# best of RUNS runs (the fastest run is the one least disturbed by other work on the machine);
# Stockfish's time is its wall time minus that of a start-up without a search.
#
#   tools/perf_compare.sh [BUILD_DIR]      (default build; RUNS=3, STOCKFISH=stockfish,
#                                           HOICHESS=hoichess, SEARCH_SECONDS=10, BASE_BUILD=)
set -euo pipefail

build="${1:-build}"
runs="${RUNS:-3}"
stockfish="${STOCKFISH:-$(command -v stockfish || echo /usr/games/stockfish)}"
[ -x "$build/zorvani-perft" ] || { echo "perf_compare: no $build/zorvani-perft"; exit 2; }
[ -x "$stockfish" ] || { echo "perf_compare: Stockfish not found (Debian package stockfish)"; exit 2; }

now() { date +%s.%N; }
best() { sort -g | head -1; }

stockfish_seconds() {  # $1: position command, $2: depth
  local t0 t1
  t0=$(now)
  printf '%s\ngo perft %s\nquit\n' "$1" "$2" | "$stockfish" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

startup=$(for _ in $(seq "$runs"); do t0=$(now); echo quit | "$stockfish" >/dev/null; t1=$(now); echo "$t1 - $t0" | bc -l; done | best)

printf '%-10s %5s %12s %14s %14s %7s\n' position depth leaves "Stockfish/s" "Zorvani/s" ratio
compare() {  # name, depth, fen ("" for the start position)
  local name=$1 depth=$2 fen=$3 position leaves sf zv
  if [ -z "$fen" ]; then position="position startpos"; else position="position fen $fen"; fi
  leaves=$("$build/zorvani-perft" "$depth" $fen 2>/dev/null | awk '/Nodes searched/ {print $3}')
  # Alternate the two programs, so that both meet the same load on a shared machine.
  local sfTimes="" zvTimes=""
  for _ in $(seq "$runs"); do
    sfTimes="$sfTimes $(stockfish_seconds "$position" "$depth")"
    zvTimes="$zvTimes $("$build/zorvani-perft" "$depth" $fen 2>&1 >/dev/null |
                         sed 's/Time: \([0-9.]*\) s.*/\1/')"
  done
  sf=$(echo $sfTimes | tr ' ' '\n' | best)
  zv=$(echo $zvTimes | tr ' ' '\n' | best)
  local sfRate zvRate
  sfRate=$(echo "$leaves / ($sf - $startup)" | bc -l)
  zvRate=$(echo "$leaves / $zv" | bc -l)
  printf '%-10s %5s %12s %13.1fM %13.1fM %7.2f\n' "$name" "$depth" "$leaves" \
    "$(echo "$sfRate / 1000000" | bc -l)" "$(echo "$zvRate / 1000000" | bc -l)" \
    "$(echo "$zvRate / $sfRate" | bc -l)"
}
compare start 6 ""
compare kiwipete 5 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

echo
bestBench=$(for _ in $(seq "$runs"); do "$build/zorvani-bench" | awk '/Nodes\/second/ {print $2}'; done | sort -n | tail -1)
"$build/zorvani-bench" | tail -2 | head -1
echo "zorvani-bench best of $runs: $bestBench nodes/s"

echo
hoichess="${HOICHESS:-$(command -v hoichess || echo /usr/games/hoichess)}"
[ -x "$hoichess" ] || { echo "perf_compare: HoiChess not found (Debian package hoichess)"; exit 2; }
engines=("zorvani=$build/zorvani")
if [ -n "${BASE_BUILD:-}" ]; then engines+=("before=$BASE_BUILD/zorvani"); fi
engines+=("hoichess=$hoichess")
echo "Node rate, st ${SEARCH_SECONDS:-10} searches, best of $runs:"
python3 "$(dirname "$0")/node_rate.py" --seconds "${SEARCH_SECONDS:-10}" --runs "$runs" "${engines[@]}"
