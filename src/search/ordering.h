// search/ordering.h — move ordering: CompareMoves (recapture, promotion, victim, cheaper mover,
// history), the best-first heap the nodes pick from, the root's heapsort, and the history
// counters that only the search raises.
#pragma once

#include <cstdint>

#include "board/board.h"

extern uint16_t historyTable[2][SquareSlots][SquareSlots];

// > 0 when a ranks above b, < 0 when b ranks above a, 0 when equal.
int CompareMoves(const Move& a, const Move& b);
void SiftBest(Move* list, uint8_t i, uint8_t last);
void SiftWorst(Move* list, uint8_t i, uint8_t last);
void SortMoves(Move* list, uint8_t count);
void ClearHistory();
// Adds 2 to the power depth (computed in a full int, truncated to 16 bits) to the move's counter.
void RaiseHistory(Colour side, const Move& move, int depth);
