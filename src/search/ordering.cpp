// search/ordering.cpp — CompareMoves, the best-first and worst-first sift procedures, the root
// heapsort and the history counters.

#include "search/ordering.h"

#include <cstring>

#include "position/make_move.h"

uint16_t historyTable[2][SquareSlots][SquareSlots];

int CompareMoves(const Move& a, const Move& b) {
    // 1. Recapture on the square of the last move: usually the only way not to lose material.
    const bool aRecaptures = a.to == lastToSquare;
    const bool bRecaptures = b.to == lastToSquare;
    if (aRecaptures != bRecaptures) return aRecaptures ? 1 : -1;
    if (!aRecaptures) {
        // 2. Promotions, then 3. the most valuable victim (codes rank by their kind bit).
        if (a.promotion != b.promotion) return a.promotion > b.promotion ? 1 : -1;
        if (a.captured != b.captured) return a.captured > b.captured ? 1 : -1;
    }
    // 4. The cheaper mover first: a recapture or capture by a pawn risks least.
    const PieceCode aMover = board[a.from];
    const PieceCode bMover = board[b.from];
    if (aMover != bMover) return aMover < bMover ? 1 : -1;
    // 5. History: quiet moves that were best elsewhere in the tree.
    const uint16_t aHistory = historyTable[sideToMove][a.from][a.to];
    const uint16_t bHistory = historyTable[sideToMove][b.from][b.to];
    if (aHistory != bHistory) return aHistory > bHistory ? 1 : -1;
    return 0;
}

// Heap sifts. Ties keep the sifted move where it is and prefer the left child; node counts depend
// on that tie behaviour, so these stay hand-written rather than library sorts.
void SiftBest(Move* list, uint8_t i, uint8_t last) {
    const Move x = list[i];
    int hole = i;
    for (;;) {
        int child = 2 * hole + 1;
        if (child > last) break;
        if (child < last && CompareMoves(list[child + 1], list[child]) > 0) ++child;
        if (CompareMoves(list[child], x) <= 0) break;
        list[hole] = list[child];
        hole = child;
    }
    list[hole] = x;
}

void SiftWorst(Move* list, uint8_t i, uint8_t last) {
    const Move x = list[i];
    int hole = i;
    for (;;) {
        int child = 2 * hole + 1;
        if (child > last) break;
        if (child < last && CompareMoves(list[child], list[child + 1]) > 0) ++child;
        if (CompareMoves(x, list[child]) <= 0) break;
        list[hole] = list[child];
        hole = child;
    }
    list[hole] = x;
}

void SortMoves(Move* list, uint8_t count) {
    // Heapsort on a worst-first heap: the worst move is swapped to the end each round, so the
    // list ends best-first. Entry 0 is sifted by the first round, not by the build.
    for (int i = count / 2 - 1; i >= 1; --i) {
        SiftWorst(list, static_cast<uint8_t>(i), static_cast<uint8_t>(count - 1));
    }
    for (int last = count - 1; last >= 1; --last) {
        SiftWorst(list, 0, static_cast<uint8_t>(last));
        const Move worst = list[0];
        list[0] = list[last];
        list[last] = worst;
    }
}

void ClearHistory() { memset(historyTable, 0, sizeof historyTable); }

void RaiseHistory(Colour side, const Move& move, int depth) {
    // 2^depth in full width, then cut to the counter's 16 bits: depth 15 adds 32768 and deeper
    // nodes add nothing.
    const uint32_t raise = (depth >= 0 && depth < 32) ? (1u << depth) : 0u;
    uint16_t& counter = historyTable[side][move.from][move.to];
    counter = static_cast<uint16_t>(counter + static_cast<uint16_t>(raise));
}
