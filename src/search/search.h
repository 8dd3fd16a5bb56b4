// search/search.h — the full-width principal-variation search and the quiescence search, with
// the node counters and the stop flag they share with the root driver.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/score.h"
#include "position/make_move.h"
#include "tables/lines.h"
#include "tables/transposition.h"

// Each searching thread's own: its stop flag and its counts (search/threads.h adds them up).
extern thread_local constinit uint8_t stopFlag;
extern thread_local constinit uint64_t nodes;
extern thread_local constinit uint64_t intNodes;
extern thread_local constinit uint64_t leafNodes;
extern thread_local constinit uint64_t quiesNodes;
extern thread_local constinit uint32_t illegalTableMoves;

// Full-width nodes left before the next poll point; AlphaBeta counts it down and calls PollSearch
// at zero. A separate count, so polling never changes the node counts.
extern thread_local constinit uint32_t pollCountdown;
// The poll point: checks the hard limit and lets the front end read its input; either may stop
// the search (stopFlag), which then ends inside its iteration with the best move found so far.
void PollSearch();
// Capture-search nodes left before the capture search looks at the clock and the input itself.
// A position full of captures and promotions can hold tens of millions of them below a few
// full-width nodes, and the full-width poll points alone would then miss the hard limit by
// seconds. Quiescence counts it down and calls PollCaptureSearch at 0.
extern thread_local constinit uint32_t captureCountdown;
void PollCaptureSearch();

// Full-width search of the position reached by the move just made, to `depth` plies, window
// (alpha, beta), fail-soft; keeps the node's principal variation in *line. Returns -16000 when
// the stop flag ends it (the caller discards that value).
int16_t AlphaBeta(int8_t depth, int16_t alpha, int16_t beta, PathMove** line);
// Captures-only search below the horizon (all evasions in check). The table result is that of
// the calling AlphaBeta node; ttDepth -1 means none, -2 that LeafEvaluation must probe itself.
int16_t Quiescence(int16_t alpha, int16_t beta, PathMove** line, int8_t ttDepth, int16_t ttValue,
                   uint8_t ttBound, uint32_t ttSubtree);
// Quiescence for a node whose legal-move test (NoLegalMove, which also leaves the pin and check
// record) has already been run, with its answer.
int16_t TestedQuiescence(uint8_t noMove, int16_t alpha, int16_t beta, PathMove** line,
                         int8_t ttDepth, int16_t ttValue, uint8_t ttBound);
// Stand-pat score: mate and stalemate scores, -16000 in check, else material and placement,
// clamped by a table bound when one is at hand.
int16_t LeafEvaluation(int8_t ttDepth, int16_t ttValue, uint8_t ttBound, uint32_t ttSubtree);

// The position tests a table move must pass before the search uses it: the mover stands on
// `from`, and `to` holds what the move's kind says (empty, or a piece of the other side, or
// empty for en passant). A failure is a diagnosed "illegal move".
bool TableMoveFitsBoard(const Move& move);
// Whether a decoded table move is one of the legal moves of the current position, equal in all
// five fields to what the generator would list. A key collision can bring a move that passes the
// tests above and still cannot be played here; making it would corrupt the position. Reads the
// board only (it lifts and replaces pieces for the king-safety test) and counts nothing.
bool IsLegalMove(const Move& move);

// MakeMove for the search (no move text); MakeMove asks for the table slot of the new position
// the moment its key is known, so the memory access overlaps the work before the probe.
inline void MakeSearchMove(const Move& move) { MakeMoveWithoutText(move); }
