// search/short_picks.h — the picking order of a node's heap (fixed counters) for lists of one
// to four moves, worked out directly. Most capture-search lists are that short and most of
// those nodes end after their first pick, so a few comparisons cost less than the keys and the
// heap.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/ordering.h"

namespace shortpicks {

inline bool Above(const Move* list, uint8_t a, uint8_t b) {
    return CompareMoves(list[a], list[b]) > 0;
}

// The picks of a three-entry heap h (no build needed at three), as list indices.
inline void PickThree(const Move* list, const uint8_t h[3], uint8_t* order) {
    // Entry 0 is sifted against the better child (the right one only when strictly better)
    // and gives way only to a strictly better one.
    const int child = Above(list, h[2], h[1]) ? 2 : 1;
    const int first = Above(list, h[child], h[0]) ? child : 0;
    // The last entry then fills the top and is sifted against what is left in entry 1.
    const uint8_t top = first == 2 ? h[0] : h[2];
    const uint8_t below = first == 1 ? h[0] : h[1];
    order[0] = h[first];
    order[1] = Above(list, below, top) ? below : top;
    order[2] = order[1] == below ? top : below;
}

}  // namespace shortpicks

// The indices of list[0..count-1] (count 1 to 4) in the order NodeHeap hands the moves out.
inline void ShortPickOrder(const Move* list, uint8_t count, uint8_t order[4]) {
    using shortpicks::Above;
    if (count < 3) {
        // Of two, the second goes first only when it ranks strictly higher.
        const uint8_t first = count == 2 && Above(list, 1, 0) ? 1 : 0;
        order[0] = first;
        order[1] = first ^ 1;
        return;
    }
    if (count == 3) {
        const uint8_t h[3] = {0, 1, 2};
        shortpicks::PickThree(list, h, order);
        return;
    }
    // Four: the build sifts entry 1 against its only child, entry 3.
    uint8_t h[4] = {0, 1, 2, 3};
    if (Above(list, 3, 1)) {
        h[1] = 3;
        h[3] = 1;
    }
    // The first pick sifts entry 0 down, past entry 1 to entry 3 when need be.
    const int child = Above(list, h[2], h[1]) ? 2 : 1;
    if (Above(list, h[child], h[0])) {
        const uint8_t x = h[0];
        h[0] = h[child];
        if (child == 1 && Above(list, h[3], x)) {
            h[1] = h[3];
            h[3] = x;
        } else {
            h[child] = x;
        }
    }
    order[0] = h[0];
    // The last entry fills the top, which leaves a three-entry heap.
    const uint8_t rest[3] = {h[3], h[1], h[2]};
    shortpicks::PickThree(list, rest, order + 1);
}
