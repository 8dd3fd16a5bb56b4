// search/ordering.h — move ordering: CompareMoves (recapture, promotion, victim, cheaper mover,
// history), the best-first heap the nodes pick from, the root's heapsort, and the history
// counters that only the search raises.
#pragma once

#include <cstdint>

#include "board/board.h"

// Each searching thread keeps its own counters.
extern thread_local constinit uint16_t historyTable[2][SquareSlots][SquareSlots];

// > 0 when a ranks above b, < 0 when b ranks above a, 0 when equal.
int CompareMoves(const Move& a, const Move& b);
// Restores the best-first heap order of the subtree at i among entries 0..last. A search node
// builds its heap with i = count/2 - 1 down to 1 (nothing below 4 moves) and then, for
// last = count - 1 down to 0, sifts entry 0 when last > 0, takes entry 0, and after searching it
// copies entry last over entry 0.
void SiftBest(Move* list, uint8_t i, uint8_t last);
// The heap of a search node as SiftBest keeps it, on sort keys kept beside the moves: the heap
// moves 8-byte keys that name their move, and the list itself stays as generated. Rules 1 to 4
// depend only on the node's position and the last move's square, which the node restores after
// every move it searches, so they are worked out once per move. The history counters are too,
// unless the search below the node can raise them between two picks (historyMayChange); then
// they are read at every comparison. Picks the same moves in the same order as the SiftBest
// loop on the bare list.
//
// With fixed counters the heap is built only when a second pick is asked for: most nodes end
// after their first move, and when one move ranks strictly above all others it is the first
// pick whatever the heap's shape. The keys never change, so a heap built late is the one an
// early build would have left.
class NodeHeap {
  public:
    // Ranks list[0..count-1] and builds the heap as a search node does (count > 0). A single
    // move is its own heap: it is picked once and never sifted, so it needs no key.
    NodeHeap(const Move* list, uint8_t count, bool historyMayChange)
        : list_(list), live_(historyMayChange), pending_(true), count_(count), top_(0) {
        if (count > 1) Rank();
    }
    // SiftBest(list, 0, last), last > 0: the best of entries 0..last comes to entry 0.
    void SiftTop(uint8_t last) {
        if (pending_) return;
        if (last <= 2 && !live_)
            SiftOneLevel(0, last);
        else
            SiftFromTop(last);
    }
    // Entry last over entry 0, once entry 0 has been searched.
    void DropTop(uint8_t last) {
        if (pending_) Build();
        key_[0] = key_[last];
    }
    // The move DropTop(last) and then SiftTop(last - 1) will bring to the top, for a heap
    // built on fixed keys (null otherwise, or with nothing left after entry 0).
    const Move* NextTop(uint8_t last) const {
        if (pending_ || live_ || last == 0) return nullptr;
        unsigned next = last;
        if (last >= 2) {
            // Entries chosen by index arithmetic, as in the sifts: which key wins comes in no
            // order a branch could learn.
            unsigned child = 1;
            if (last >= 3) child += static_cast<unsigned>(key_[2] > (key_[1] | 255));
            const unsigned up = key_[child] > (key_[last] | 255);
            next ^= (next ^ child) & (0u - up);
        }
        return &list_[key_[next] & 255];
    }
    // The move at the top of the heap (entry 0).
    const Move& Top() const { return list_[pending_ ? top_ : key_[0] & 255]; }

  private:
    template <bool Live>
    void Sift(uint8_t i, uint8_t last);
    void SiftFromTop(uint8_t last);
    // Sift<false>(i, last) for an entry whose children have no children (4i + 3 > last): most
    // sifts of a capture search's short lists, and the last two of every list.
    void SiftOneLevel(unsigned i, unsigned last) {
        const uint64_t x = key_[i];
        unsigned child = 2 * i + 1;
        if (child < last) child += static_cast<unsigned>(key_[child + 1] > (key_[child] | 255));
        const uint64_t c = key_[child];
        // The swap, when the child is better, through a mask: whether it is comes in no order
        // a branch could learn.
        const uint64_t swap = (x ^ c) & (0 - uint64_t{c > (x | 255)});
        key_[i] = x ^ swap;
        key_[child] = c ^ swap;
    }
    // The heap as the node would have built it, with the first pick sifted to the top.
    void Build();
    // With fixed counters: the build's sifts of entries count/2 - 1 down to 1.
    void BuildBelowTop();
    // The keys, and the heap or the pending first pick.
    void Rank();
    const Move* list_;
    bool live_;
    bool pending_;  // not built yet: the first pick is the strictly best move, list_[top_]
    uint8_t count_;
    uint8_t top_;
    uint64_t key_[MoveListCapacity];
};
// The worst-first counterpart, used by SortMoves.
void SiftWorst(Move* list, uint8_t i, uint8_t last);
// Heapsort, best first (the root's order).
void SortMoves(Move* list, uint8_t count);
// Every counter of both colours to 0, at the start of each search.
void ClearHistory();
// Adds 2 to the power depth (computed in a full int, truncated to 16 bits) to the move's counter.
void RaiseHistory(Colour side, const Move& move, int depth);
