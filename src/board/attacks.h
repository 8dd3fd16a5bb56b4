// board/attacks.h — table-driven attack, pin and check queries on the current position.
// None of them changes the position; FindPinsAndChecks writes only the pin and check record.
#pragma once

#include "board/board.h"

// 1 when a piece of `colour` attacks square s on the board as it stands, else 0. Callers that
// ask about a king's target square lift the king first.
uint8_t IsAttacked(Square s, Colour colour);

// Refreshes pinDirection (for the side to move's pieces), pinnedBits, checkCount and checkers.
void FindPinsAndChecks();

// The squares of the pinned pieces (pinDirection not 0) as a set, in the bit numbering of
// board/piece_bits.h; written by FindPinsAndChecks only.
extern uint64_t pinnedBits;

// Walks one ray of a move table (at most `limit` entries, stopping at a 0 slot); true with the
// square and code of the first occupied square, false when the ray ends first.
bool FirstPieceOnRay(int limit, const Square* ray, Square* square, PieceCode* piece);
