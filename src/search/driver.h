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

extern Move* rootMoves;
extern uint8_t rootMoveCount;
extern PathMove* rootLines[MoveListCapacity];
extern int32_t displayDepth;
extern double searchStartTime; // seconds on the monotonic clock, millisecond resolution

// No search goes deeper than this (at most 30, the default). The fuzzer keeps its searches
// shallow, so that a mutated "sd 9" or "st 600" costs microseconds.
void CapIterations(int8_t deepest);

// The flags above and the depth cap as a process starts with them; the root lists are
// forgotten, not freed (ResetLines takes the nodes back). For the in-process fuzzer.
void ResetSearchFlags();

// Searches the current position for the side to move. On return *move holds the move to play, or
// from = 0 when there is none; *score is written by the iterations only.
void FindBestMove(int8_t depthLimit, Move* move, int16_t* score);
