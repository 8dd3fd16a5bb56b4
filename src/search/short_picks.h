// search/short_picks.h — the picking order of a node's heap (fixed counters) for lists of one
// to three moves, worked out directly. Most capture-search lists are that short and most of
// those nodes end after their first pick, so a few comparisons cost less than the keys and the
// heap.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/ordering.h"

// The indices of list[0..count-1] (count 1 to 3) in the order NodeHeap hands the moves out.
inline void ShortPickOrder(const Move* list, uint8_t count, uint8_t order[3]) {
    if (count < 3) {
        // Of two, the second goes first only when it ranks strictly higher.
        const uint8_t first = count == 2 && CompareMoves(list[1], list[0]) > 0 ? 1 : 0;
        order[0] = first;
        order[1] = first ^ 1;
        return;
    }
    // Entry 0 is sifted against the better child (the right one only when strictly better)
    // and gives way only to a strictly better one.
    const uint8_t child = CompareMoves(list[2], list[1]) > 0 ? 2 : 1;
    const uint8_t first = CompareMoves(list[child], list[0]) > 0 ? child : 0;
    // The last entry then fills the top and is sifted against what is left in entry 1.
    const uint8_t top = first == 2 ? 0 : 2;
    const uint8_t below = first == 1 ? 0 : 1;
    const uint8_t second = CompareMoves(list[below], list[top]) > 0 ? below : top;
    order[0] = first;
    order[1] = second;
    order[2] = static_cast<uint8_t>(3 - first - second);
}
