// eval/eval_tables.h — the whole static evaluation: material values, the twelve placement
// tables built from six stored ones, and the per-colour sums that MakeMove/UnmakeMove and
// AddPiece keep up to date. BuildEvalTables rebuilds the tables at the start of every search.
#pragma once

#include <cstdint>

#include "board/board.h"

// Base material values; the endgame switch (AddPiece) changes them once per process.
extern int32_t pawnValue;
extern int32_t knightValue;
extern int32_t bishopValue;
extern int32_t rookValue;
extern int32_t queenValue;
extern int32_t kingValue;
// The six base values as the process starts with them, before any endgame switch.
void ResetPieceValues();

// Kept in board/board.h's BoardState, beside the position.
inline constexpr StateArray<&BoardState::pieceValue> pieceValue{};  // by piece code, both colours alike
inline constexpr StateArray<&BoardState::materialSum> materialSum{};
inline constexpr StateArray<&BoardState::placementSum> placementSum{};  // wraps in 16 bits

// Placement tables [colour][square]; non-board entries are 0.
extern int16_t pawnEvalTable[2][SquareSlots];
extern int16_t knightEvalTable[2][SquareSlots];
extern int16_t bishopEvalTable[2][SquareSlots];
extern int16_t rookEvalTable[2][SquareSlots];
extern int16_t queenEvalTable[2][SquareSlots];
extern int16_t kingEvalTable[2][SquareSlots];

// Stored tables, indexed by square number (rows of 16).
extern const int16_t pawnEvalInit[160];
extern const int16_t knightEvalInit[160];
extern const int16_t bishopEvalInit[160];
extern const int16_t rookEvalInit[160];
extern const int16_t queenEvalInit[160];
extern const int16_t kingEvalInit[160];

extern int16_t kingEvalScaled[SquareSlots];  // kingEvalInit / (1000 / pawn value), set by InitEngine

// The [colour] row of the kind's placement table, chosen by the first kind bit (pawn first).
// A code without a kind bit prints "ERROR: wrong piece %d in GetEvalTable\n" and yields a row of
// zeros.
int16_t* GetEvalTable(PieceCode piece, Colour colour);

void BuildEvalTables();
// Recounts placementSum of both colours; writes one "\n" between the two colours.
void ComputePlacementSums();
void SetPieceValues();
