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

// Searches the current position for the side to move. On return *move holds the move to play, or
// from = 0 when there is none; *score is written by the iterations only.
void FindBestMove(int8_t depthLimit, Move* move, int16_t* score);
