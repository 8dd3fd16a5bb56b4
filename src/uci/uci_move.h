// uci/uci_move.h — moves in the UCI form: from-square and to-square, then the promotion letter
// ("e2e4", "e1g1" for White's short castling, "e7e8q"). The text is read off the move alone, so
// lines far from the current position format as well as the move about to be played.
#pragma once

#include "board/board.h"
#include "board/move_text.h"

// The text of a move is board/move_text's coordinate form.
constexpr int UciMoveTextSize = CoordinateMoveTextSize;

// The legal move of the current position that the word names. The promotion letter is
// required for a promotion and refused on anything else; castling is the king's two-square
// move. False when no legal move matches.
bool FindUciMove(const char* word, Move* move);
