// eval/setup.h — placing pieces: AddPiece (with the once-per-process endgame switch), the start
// position, and a FEN loader for tools and tests (the protocol itself has no set-up command).
#pragma once

#include <string>

#include "board/board.h"

extern uint8_t endgameReached;
// Moves the engine has played in this process; written by the engine's turn, read by the
// endgame switch and the unknown-command rule.
extern uint32_t engineMoveCount;

void AddPiece(PieceCode piece, Square square);
void SetStartPosition();

// Sets up a position from FEN (piece placement, side, castling, en passant; the move counters
// are accepted and ignored) with the engine's own set-up operations. The engine must have been
// initialised (InitEngine) first. Returns false with a message in *error for a bad FEN, leaving
// the previous position in place.
bool LoadFen(const std::string& fen, std::string* error);
