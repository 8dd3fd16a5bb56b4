// board/move_tables.h — geometry precomputed from the empty board. BuildMoveTables writes these
// tables at every new game; the generators and attack tests only read them, so no move code
// computes coordinates or tests the board's edge at run time. A 0 slot ends every list.
#pragma once

#include "board/board.h"

constexpr int16_t knightOffsets[8] = {33, 31, -31, -33, 18, -14, 14, -18};
// The four diagonal steps, then the four straight ones: diagonal ray i has step
// rayDirections[i], straight ray i has step rayDirections[4 + i].
constexpr int16_t rayDirections[8] = {17, 15, -15, -17, 16, -16, 1, -1};
// Per colour (Black 0, White 1): index 0 towards the h-file, index 1 towards the a-file.
constexpr int16_t pawnCaptureOffsets[2][2] = {{-15, -17}, {17, 15}};

constexpr int DiagonalRaySlots = 13;
constexpr int StraightRaySlots = 14;

extern Square knightTargets[SquareSlots][8];
extern Square diagonalRays[SquareSlots][4][DiagonalRaySlots];
extern Square straightRays[SquareSlots][4][StraightRaySlots];
extern Square pawnPushes[2][SquareSlots][2];    // [colour][square]: one step, two steps (start rank)
extern Square pawnCaptures[2][SquareSlots][2];  // [colour][square]: in pawnCaptureOffsets order

// Fills the five tables; must run on the empty board, after ClearBoard.
void BuildMoveTables();
