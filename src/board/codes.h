// board/codes.h — the small lookup tables that translate the board's vocabulary: the piece letter
// of a move text and the 6-bit square, 2-bit promotion and 3-bit kind codes of a packed table
// move. Written only by the builders below, which a new game runs; everything else reads.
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

// Every piece letter in a move text is a blank; '#' marks a code that is no piece.
void BuildPieceLetters();
// Promotion piece <-> 2-bit code, playing square <-> 6-bit index (file-major), move kind <->
// 3-bit code: the fields of a packed table move.
void BuildPackingTables();
