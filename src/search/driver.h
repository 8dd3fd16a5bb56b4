// search/driver.h — the root driver: iterative deepening over the root moves. It reports its
// thinking and statistics through search/report.h; the front end sets the flags below and the
// driver reads them.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "tables/lines.h"

extern uint8_t showThinking;     // "post" / "nopost"
extern uint8_t showProgress;     // root-move progress text, on after the banner; shown only
                                 // while the interface has not sent "xboard"
extern uint8_t moveNowRequested; // stops the next search after its first root move; that
                                 // search clears it
// The node count at which a search stops inside its iteration ("go nodes"); 0 for none. Checked
// at the poll points, which come at every full-width node once the limit is near; the capture
// tree under way is finished, so a search may pass the limit by that tree.
extern uint32_t searchNodeLimit;
// A search also stops inside an iteration when its hard limit (search/time_control.h) is reached
// or when the front end's PollInput (search/report.h) asks for it; it then returns the best move
// found so far.

// The root of each searching thread's own search.
extern thread_local constinit Move* rootMoves;
extern thread_local constinit uint8_t rootMoveCount;
extern thread_local constinit PathMove* rootLines[MoveListCapacity];
extern thread_local constinit int32_t displayDepth;
extern double searchStartTime; // seconds on the monotonic clock, millisecond resolution
// Where the current search stands, for a status report while it runs: the iteration (0 before
// the first) and the root move being searched in it (from 0, an index into rootMoves).
extern thread_local constinit int32_t searchIteration;
extern thread_local constinit int32_t searchRootMove;

// No search goes deeper than this (at most 30, the default). The fuzzer keeps its searches
// shallow, so that a mutated "sd 9" or "st 600" costs microseconds.
void CapIterations(int8_t deepest);
// Full-width nodes between two poll points (0: the default, 1024), and capture-search nodes
// between the capture search's own looks (0: the default, 16384). The fuzzer polls far more
// often, so that input arrives during its short searches.
void SetPollInterval(uint32_t fullWidthNodes, uint32_t captureSearchNodes = 0);
// No search visits many more nodes than this (0: no ceiling, the default), whatever its limits.
// The fuzzer's depth-2 searches end in microseconds, except in a position full of promotions,
// whose capture search alone can visit 100 million nodes; the ceiling keeps every input short.
void CapSearchNodes(uint64_t ceiling);

// The flags and limits above, the depth cap, the poll interval and the thread count as a process starts with them;
// the root lists are forgotten, not freed (ResetLines takes the nodes back). For the in-process
// fuzzer.
void ResetSearchFlags();

// The root moves a search may choose from. With a filter set, a search leaves out every root move
// that is not in it (UCI "go searchmoves", xboard "exclude"/"include"); a filter that leaves no
// move is not applied, as the engine must have a move to play. The filter holds for the searches
// that follow until it is cleared; the moves are those of the position it was made for.
void SetRootMoveFilter(const Move* moves, int count);
void ClearRootMoveFilter();
// Lines searched at the root (UCI "MultiPV", xboard's "MultiPV" option): the best this many root
// moves each get a full line and a score, reported together at the end of each iteration, best
// first. 1 (the default) is the ordinary search, with its own output.
void SetMultiPv(int lines);
int MultiPv();
// The reply the last search expects to the move it returned: the second move of its principal
// variation, from = 0 when the line ends at the move. Not tested for legality.
extern Move expectedReply;

// Searches the current position for the side to move. On return *move holds the move to play, or
// from = 0 when there is none; *score is written by the iterations only.
void FindBestMove(int8_t depthLimit, Move* move, int16_t* score);
// The search of helper `helper` (from 1) of the parallel search (search/threads.h), in the helper's
// own thread, on the position its pool copied from the main thread: the same iterations, from
// a depth of its own up to depthLimit, until the main thread stops it. Prints nothing.
void SearchAsHelper(int helper, int8_t depthLimit);
