// board/move_text.h — the engine's one 7-character move text: " e2-e4 ", "  0-0  ", " 0-0-0 ",
// " e7-e8q" for a promotion. Taken from the position before the move is made.
#pragma once

#include "board/board.h"

// Lower-case letter of a promotion piece, by piece code (q, r, b, n); a blank for other codes.
char PromotionLetter(PieceCode piece);

// Writes the text of `move` (7 characters and a terminating zero) into text[8].
void FormatMove(const Move& move, char text[8]);

// Longest coordinate text (a promotion) and its terminating zero.
constexpr int CoordinateMoveTextSize = 6;

// The move in coordinate form, read off the move alone: from-square, to-square, then the
// promotion letter ("e2e4", "e1g1" for White's short castling, "e7e8q"), as UCI and xboard's
// status line want it. A move whose squares lie off the board (none from the generators) gives
// "0000", the null move.
void FormatCoordinateMove(const Move& move, char text[CoordinateMoveTextSize]);
