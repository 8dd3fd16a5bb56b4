// board/movegen.h — the strictly legal move generators. They use the pin and check record and
// IsAttacked instead of trial moves, write into a work area and hand the caller an exactly
// sized MoveList (Move* plus an 8-bit count). No list is allocated when the count is 0; the
// caller owns a non-empty list and frees it with FreeMoveList.
#pragma once

#include "board/board.h"

// All legal moves of the side to move, in the engine's generation order. Refreshes the pin and
// check record first; adds to movesGenerated and timesGenerated.
void GenerateMoves(Move** list, uint8_t* count);

// The number of moves GenerateMoves would list here, without writing or allocating a list: the
// last ply of perft. Pinned pieces, en passant, castling and check evasions go through the list's
// own code; the rest is counted from the bit sets of board/piece_bits.h, so the board must be as
// MakeMove left it (no trial edit under way). Refreshes the pin and check record; no statistics.
int CountMoves();
// CountMoves as it runs on a processor without a bit-count instruction (CountMoves takes this
// path there), so that the checks can run it everywhere.
int PortableCountMoves();

// Quiescence moves: captures and promotions, or every legal evasion when in check. Relies on the
// pin and check record of the current position (NoLegalMove leaves it); no statistics, no castling.
void GenerateCaptures(Move** list, uint8_t* count);

// 1 when the side to move has no legal move, else 0; refreshes the pin and check record.
uint8_t NoLegalMove();
// True when the pawn on s (side to move, not in check) has a legal capture, en passant included.
bool PawnHasCapture(Square s);

// Sub-generators: each appends to the work area at index *count and raises *count.
void GeneratePawnMoves(Square s, Move* area, uint8_t* count);
void GeneratePawnCaptures(Square s, Move* area, uint8_t* count);
void GenerateKingMoves(Square k, Move* area, uint8_t* count);
void GenerateCheckerCaptures(const Checker& checker, Move* area, uint8_t* count);
void GenerateBlocks(Square t, Move* area, uint8_t* count);
