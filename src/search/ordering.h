// search/ordering.h — move ordering: CompareMoves (recapture, promotion, victim, cheaper mover,
// history), the best-first heap the nodes pick from, the root's heapsort, and the history
// counters that only the search raises.
#pragma once

#include <cstdint>

#include "board/board.h"

extern uint16_t historyTable[2][SquareSlots][SquareSlots];

// > 0 when a ranks above b, < 0 when b ranks above a, 0 when equal.
int CompareMoves(const Move& a, const Move& b);
// Restores the best-first heap order of the subtree at i among entries 0..last. A search node
// builds its heap with i = count/2 - 1 down to 1 (nothing below 4 moves) and then, for
// last = count - 1 down to 0, sifts entry 0 when last > 0, takes entry 0, and after searching it
// copies entry last over entry 0.
void SiftBest(Move* list, uint8_t i, uint8_t last);
// The worst-first counterpart, used by SortMoves.
void SiftWorst(Move* list, uint8_t i, uint8_t last);
// Heapsort, best first (the root's order).
void SortMoves(Move* list, uint8_t count);
// Every counter of both colours to 0, at the start of each search.
void ClearHistory();
// Adds 2 to the power depth (computed in a full int, truncated to 16 bits) to the move's counter.
void RaiseHistory(Colour side, const Move& move, int depth);
