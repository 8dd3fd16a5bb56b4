// position/setup.h — placing pieces: AddPiece (with the once-per-process endgame switch), the start
// position, and a FEN loader for tools and tests (the protocol itself has no set-up command).
#pragma once

#include <string>

#include "board/board.h"

extern uint8_t endgameReached;
// Moves the engine has played in this process; written by the engine's turn, read by the
// endgame switch and the unknown-command rule.
extern uint32_t engineMoveCount;

// Empties the board and resets the position state before a set-up (writes the empty line of
// ComputePlacementSums).
void ClearBoard();

void AddPiece(PieceCode piece, Square square);
void SetStartPosition();

// Sets up a position from FEN (piece placement, side, castling, en passant; the move counters
// are accepted and ignored) with the engine's own set-up operations. The engine must have been
// initialised (InitEngine) first. Returns false with a message in *error (when error is not
// null) for a bad FEN, leaving the previous position in place and printing nothing.
// Refused: bad syntax, not exactly one king a side, more than 16 pieces a side, a pawn on rank 1
// or 8, the side not to move in check, the side to move in check by more than two pieces, an
// en-passant square that no two-step push just passed over. A castling right whose king or rook
// is not at home is dropped. The castling and en-passant fields may be left out.
// Pieces enter the lists rank 8 to rank 1, a to h within a rank; that order is the generators'
// move order for the position. The position stands at gamePly 0 with keyHistory[0] as
// ComputePositionKey gives it; placementSum is left to the next BuildEvalTables, as after the
// start position. Output: the board clear's empty line only (AddPiece's endgame switch could
// speak once engineMoveCount exceeds 30).
bool LoadFen(const std::string& fen, std::string* error);
