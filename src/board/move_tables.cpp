// board/move_tables.cpp — the per-square geometry tables, built from the empty board.
#include "board/move_tables.h"

#include <cstring>

Square knightTargets[SquareSlots][8];
Square diagonalRays[SquareSlots][4][DiagonalRaySlots];
Square straightRays[SquareSlots][4][StraightRaySlots];
Square pawnPushes[2][SquareSlots][2];
Square pawnCaptures[2][SquareSlots][2];

namespace {

// On the empty board a cell is a playing square exactly when it holds Empty.
bool OnBoard(int s) { return board[s] == Empty; }

}  // namespace

void BuildMoveTables() {
    // 1. Knight jumps, packed in offset order.
    memset(knightTargets, 0, sizeof(knightTargets));
    for (int rank = 1; rank <= 8; rank++) {
        for (int file = 1; file <= 8; file++) {
            const Square s = MakeSquare(file, rank);
            int slot = 0;
            for (int16_t offset : knightOffsets)
                if (OnBoard(s + offset)) knightTargets[s][slot++] = static_cast<Square>(s + offset);
        }
    }

    // 2. and 3. Slider rays from the next square out to the edge; a 0 slot ends each ray.
    memset(diagonalRays, 0, sizeof(diagonalRays));
    memset(straightRays, 0, sizeof(straightRays));
    for (int rank = 1; rank <= 8; rank++) {
        for (int file = 1; file <= 8; file++) {
            const Square s = MakeSquare(file, rank);
            for (int i = 0; i < 4; i++) {
                int slot = 0;
                for (int t = s + rayDirections[i]; OnBoard(t); t += rayDirections[i])
                    diagonalRays[s][i][slot++] = static_cast<Square>(t);
                slot = 0;
                for (int t = s + rayDirections[4 + i]; OnBoard(t); t += rayDirections[4 + i])
                    straightRays[s][i][slot++] = static_cast<Square>(t);
            }
        }
    }

    // 4. and 5. Pawn pushes; the two-step entry only on the colour's start rank.
    memset(pawnPushes, 0, sizeof(pawnPushes));
    for (int rank = 1; rank <= 8; rank++) {
        for (int file = 1; file <= 8; file++) {
            const Square s = MakeSquare(file, rank);
            if (rank <= 7) {
                pawnPushes[White][s][0] = static_cast<Square>(s + 16);
                if (rank == 2) pawnPushes[White][s][1] = static_cast<Square>(s + 32);
            }
            if (rank >= 2) {
                pawnPushes[Black][s][0] = static_cast<Square>(s - 16);
                if (rank == 7) pawnPushes[Black][s][1] = static_cast<Square>(s - 32);
            }
        }
    }

    // 6. and 7. Pawn capture targets; 0 where the target falls off the board.
    memset(pawnCaptures, 0, sizeof(pawnCaptures));
    for (int rank = 1; rank <= 8; rank++) {
        for (int file = 1; file <= 8; file++) {
            const Square s = MakeSquare(file, rank);
            for (int k = 0; k < 2; k++) {
                if (rank <= 7) {
                    const int t = s + pawnCaptureOffsets[White][k];
                    pawnCaptures[White][s][k] = OnBoard(t) ? static_cast<Square>(t) : 0;
                }
                if (rank >= 2) {
                    const int t = s + pawnCaptureOffsets[Black][k];
                    pawnCaptures[Black][s][k] = OnBoard(t) ? static_cast<Square>(t) : 0;
                }
            }
        }
    }
}
