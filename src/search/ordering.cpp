// search/ordering.cpp — CompareMoves, the best-first and worst-first sift procedures, the root
// heapsort and the history counters.

#include "search/ordering.h"

#include <cstddef>
#include <cstring>

#include "position/make_move.h"

thread_local constinit uint16_t historyTable[2][SquareSlots][SquareSlots] = {};

namespace {

// Rules 1 to 3 as one number. A recapture on the square of the last move is usually the only way
// not to lose material; then promotions, then the most valuable victim (codes rank by their kind
// bit). A recapture outranks every promotion and capture, and among the
// others the promotion decides before the victim. Two recaptures tie here and go on to rule 4.
inline uint32_t TacticalRank(const Move& m, Square last) {
    return m.to == last ? 0x10000u : (uint32_t(m.promotion) << 8 | m.captured);
}

inline int Compare(const Move& a, const Move& b) {
    const Square last = lastToSquare;
    const uint32_t aRank = TacticalRank(a, last);
    const uint32_t bRank = TacticalRank(b, last);
    if (aRank != bRank) return aRank > bRank ? 1 : -1;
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

}  // namespace

int CompareMoves(const Move& a, const Move& b) { return Compare(a, b); }

namespace {

// A heap key: bits 0-7 the move's index in the list, 8-23 its history counter (0 while the
// counters are read live), 24 and up rules 1 to 4 as one number, larger for the better move:
// the tactical rank, then the cheaper mover (codes below 128).
inline uint64_t FixedKey(const Move& m, Square last, uint8_t index) {
    const uint32_t rank = TacticalRank(m, last) << 8 | (255u - board[m.from]);
    return uint64_t{rank} << 24 | index;
}

}  // namespace

void NodeHeap::Rank() {
    const Move* const list = list_;
    const uint8_t count = count_;
    pending_ = false;
    const Square last = lastToSquare;
    if (live_) {
        for (int i = 0; i < count; ++i)
            key_[i] = FixedKey(list[i], last, static_cast<uint8_t>(i));
        for (int i = count / 2 - 1; i >= 1; --i)
            Sift<true>(static_cast<uint8_t>(i), static_cast<uint8_t>(count - 1));
        return;
    }
    // The keys, and on the way the best of them and whether another one equals it. FixedKey and
    // the counter, with the tactical rank taken straight from the move's word (the captured code
    // at bits 32-39, the promotion at 40-47). The ranks come in no order a predictor could
    // learn, so the tracking is done with maxima and minima only: on the keys with their index
    // bits flipped, the greatest is the best rank's first move, and the greatest of the others
    // (the running minimum of each key and the best so far, at its greatest) shares that rank
    // exactly when another move ties with it.
    const uint16_t* const history = &historyTable[sideToMove][0][0];
    uint64_t* const keys = key_;
    uint64_t best = 0;
    uint64_t second = 0;
    for (unsigned i = 0; i < count; ++i) {
        const Move& m = list[i];
        static_assert(offsetof(Move, captured) == 4 && offsetof(Move, promotion) == 5 &&
                      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
        uint64_t word;
        memcpy(&word, &m, sizeof word);
        const uint64_t tactical = m.to == last ? uint64_t{0x10000} << 32 : word & 0xFFFF00000000;
        const uint64_t key = tactical | uint64_t{board[m.from] ^ 255u} << 24 |
                             uint64_t{history[m.from * unsigned{SquareSlots} + m.to]} << 8 | i;
        keys[i] = key;
        const uint64_t flipped = key ^ 255;
        const uint64_t lower = flipped < best ? flipped : best;
        second = lower > second ? lower : second;
        best = flipped > best ? flipped : best;
    }
    if ((second | 255) == (best | 255)) {
        BuildBelowTop();
    } else {
        top_ = static_cast<uint8_t>(~best);
        pending_ = true;
    }
}

void NodeHeap::BuildBelowTop() {
    const uint8_t last = static_cast<uint8_t>(count_ - 1);
    for (int i = count_ / 2 - 1; i >= 1; --i) {
        if (4 * i + 3 > last)
            SiftOneLevel(static_cast<unsigned>(i), last);
        else
            Sift<false>(static_cast<uint8_t>(i), last);
    }
}

void NodeHeap::Build() {
    BuildBelowTop();
    const uint8_t last = static_cast<uint8_t>(count_ - 1);
    if (last > 2)
        Sift<false>(0, last);
    else if (last > 0)
        SiftOneLevel(0, last);
    pending_ = false;
}

void NodeHeap::SiftFromTop(uint8_t last) {
    if (live_)
        Sift<true>(0, last);
    else
        Sift<false>(0, last);
}

template <bool Live>
void NodeHeap::Sift(uint8_t i, uint8_t last) {
    // SiftBest step for step: a child replaces the hole only when strictly better, and the
    // right child only when strictly better than the left. Without live counters a key holds
    // everything CompareMoves looks at, above the index bits: a > (b | 255) says
    // (a >> 8) > (b >> 8) in one comparison, since a's index bits never exceed 255.
    const uint16_t (*history)[SquareSlots] = historyTable[sideToMove];
    const Move* const list = list_;
    const auto better = [=](uint64_t a, uint64_t b) {
        if constexpr (!Live) {
            return a > (b | 255);
        } else {
            if ((a >> 24) != (b >> 24)) return (a >> 24) > (b >> 24);
            const Move& ma = list[a & 255];
            const Move& mb = list[b & 255];
            return history[ma.from][ma.to] > history[mb.from][mb.to];
        }
    };
    uint64_t* const key = key_;
    const uint64_t x = key[i];
    unsigned hole = i;
    unsigned child = 2 * hole + 1;
    // Entries with both children: the better child, the left one on a tie, without a branch.
    while (child < last) {
        const uint64_t left = key[child];
        const uint64_t right = key[child + 1];
        // The better child read again through its index rather than chosen between the two: a
        // profile that finds both sides about equally often may still turn a choice into a
        // branch, which then goes wrong half the time.
        child += static_cast<unsigned>(better(right, left));
        const uint64_t c = key[child];
        if (!better(c, x)) {
            key[hole] = x;
            return;
        }
        key[hole] = c;
        hole = child;
        child = 2 * hole + 1;
    }
    if (child == last && better(key[child], x)) {
        key[hole] = key[child];
        hole = child;
    }
    key[hole] = x;
}

// Heap sifts. Ties keep the sifted move where it is and prefer the left child; node counts depend
// on that tie behaviour, so these stay hand-written rather than library sorts.
void SiftBest(Move* list, uint8_t i, uint8_t last) {
    const Move x = list[i];
    int hole = i;
    for (;;) {
        int child = 2 * hole + 1;
        if (child > last) break;
        if (child < last && Compare(list[child + 1], list[child]) > 0) ++child;
        if (Compare(list[child], x) <= 0) break;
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
        if (child < last && Compare(list[child], list[child + 1]) > 0) ++child;
        if (Compare(x, list[child]) <= 0) break;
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
