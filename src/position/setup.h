// position/setup.h — placing pieces: AddPiece (with the once-per-process endgame switch), the start
// position, and setting up a described position (checked first) for the FEN loader and the
// front ends' position set-up.
#pragma once

#include <string>

#include "board/board.h"

extern uint8_t endgameReached;
// Moves the engine has played in this process; written by the engine's turn, read by the
// endgame switch and the unknown-command rule.
extern uint32_t engineMoveCount;
// No engine move played and no endgame switch fired, with the base piece values back: the
// process-wide state of a fresh start, for the in-process fuzzer.
void ResetSetup();

// Empties the board and resets the position state before a set-up (writes the empty line of
// ComputePlacementSums).
void ClearBoard();

void AddPiece(PieceCode piece, Square square);
void SetStartPosition();

// What a set-up names: the pieces, the side to move, the castling rights asked for, the
// en-passant square, the fifty-move count and the move number. Everything else (history, keys)
// starts afresh.
struct PositionDescription {
    PieceCode cells[BoardCells];  // OffBoard border, Empty or a piece on the 64 squares
    Colour side;
    uint8_t rights;  // asked for; a right whose king or rook is not at home is dropped
    Square ep;       // NoEpSquare, or the square a two-step push just passed over
    uint32_t halfmoves;   // plies since the last capture or pawn move
    uint32_t moveNumber;  // the number of the move the side to move is about to make, from 1
};

// A description with the border in place and the 64 squares empty, White to move, no rights,
// no plies since a capture, move 1.
void ClearDescription(PositionDescription& description);

// Where the game record of the position on the board begins: the ply of the set-up position
// (the start position and an edited one stand at ply 0; a position with a fifty-move count
// stands at that ply, at most 100, below which lie plies of no position), the number of the move
// the side to move makes there and that side. Takebacks stop at this ply. Written by ClearBoard
// and SetUpPosition only.
extern uint16_t setUpPly;
extern uint32_t setUpMoveNumber;
extern Colour setUpSide;

// The number of the move made at `ply` (at or above setUpPly) in the game's own numbering.
uint32_t MoveNumberAt(int ply);

// Checks that the engine can play the described position and, if so, sets it up with the
// engine's own set-up operations. The engine must have been initialised (InitEngine) first.
// Refused, with a message in *error (when error is not null), the previous position left in
// place and nothing printed: not exactly one king a side, more than 16 pieces a side, a pawn on
// rank 1 or 8, an en-passant square not on the side's sixth rank or behind no two-step push, the
// side not to move in check, the side to move in check by more than two pieces.
// Pieces enter the lists rank 8 to rank 1, a to h within a rank; that order is the generators'
// move order for the position. The position stands at gamePly = setUpPly = the fifty-move count
// (at most 100) with keyHistory[gamePly] as ComputePositionKey gives it and no irreversible move
// since ply 0, so that the fifty-move rule counts the plies before the set-up; the plies below it
// hold the zero key, which is no position's, so no repetition is found there. placementSum is
// left to the next BuildEvalTables, as after the start position. Output: the board clear's
// empty line only (AddPiece's endgame switch could speak once engineMoveCount exceeds 30).
bool SetUpPosition(const PositionDescription& description, std::string* error);

// Sets up a position from FEN (piece placement, side, castling, en passant, the fifty-move count
// and the move number) through SetUpPosition. Returns false with a message in *error
// (when error is not null) for a bad FEN, leaving the previous position in place and printing
// nothing. Refused besides what SetUpPosition refuses: bad syntax (placement, side, castling
// letters, en-passant square, move counters, more than six fields). The castling and en-passant
// fields may be left out; the syntax of every field is checked before the position itself.
bool LoadFen(const std::string& fen, std::string* error);
