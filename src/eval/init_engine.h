// eval/init_engine.h — preparing a new game: keys, board, move tables, the small lookup tables
// below, the start position and the scaled king table. Run by "new" and by tools and tests.
#pragma once

#include <cstdint>

#include "board/board.h"

extern char pieceLetter[256];        // '#', and a blank for the twelve piece codes
extern uint8_t promotionToCode[128]; // by piece code: knight 0, bishop 1, rook 2, queen 3
extern uint8_t codeToPromotion[4];   // 4, 8, 16, 32
extern uint8_t squareIndex[SquareSlots];  // (file - 1) * 8 + (rank - 1)
extern Square indexSquare[64];
extern uint8_t kindToCode[64];       // by flags value
extern uint8_t codeToKind[8];

void InitEngine();
