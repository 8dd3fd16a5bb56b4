// board/ray_bits.h — the slider rays as 64-bit sets (the bit numbering of piece_bits.h), for the
// move tally: with the occupied squares as a set, what a slider reaches along a ray is one bit
// scan away instead of a walk along the board. Built at compile time; nothing writes them.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/piece_bits.h"

namespace raybits {

// Ray i has the mailbox step rayDirections[i]: 17, 15, -15, -17, 16, -16, 1, -1. A positive
// step raises the bit number as well.
struct Rays {
    uint8_t bitOf[SquareSlots];  // the bit of a playing square (0 elsewhere)
    uint64_t beyond[8][64];      // the squares past the bit along the ray, out to the edge
};

constexpr Rays Build() {
    Rays r{};
    constexpr int steps[8] = {17, 15, -15, -17, 16, -16, 1, -1};
    for (int s = 0; s < SquareSlots; s++) {
        if (!piecebits::OnBoard(s)) continue;
        const int b = 8 * (s / 16 - 2) + (s & 15) - 1;
        r.bitOf[s] = static_cast<uint8_t>(b);
        for (int i = 0; i < 8; i++)
            for (int t = s + steps[i]; piecebits::OnBoard(t); t += steps[i])
                r.beyond[i][b] |= piecebits::masks.bit[t];
    }
    return r;
}

inline constexpr Rays rays = Build();

// The squares a slider on bit b reaches along ray Ray: the empty ones up to the first piece and
// that piece's square. Bit 63 (h8) and bit 0 (a1) end every ray that raises, resp. lowers, the
// bit number, and nothing lies beyond them, so they stand in for "no piece on the ray".
template <int Ray>
inline uint64_t Reach(int b, uint64_t occupied) {
    const uint64_t ray = rays.beyond[Ray][b];
    const int first = Ray == 0 || Ray == 1 || Ray == 4 || Ray == 6
                          ? __builtin_ctzll((ray & occupied) | uint64_t{1} << 63)
                          : 63 - __builtin_clzll((ray & occupied) | 1);
    return ray ^ rays.beyond[Ray][first];
}

inline uint64_t DiagonalReach(int b, uint64_t occupied) {
    return Reach<0>(b, occupied) | Reach<1>(b, occupied) | Reach<2>(b, occupied) |
           Reach<3>(b, occupied);
}

inline uint64_t StraightReach(int b, uint64_t occupied) {
    return Reach<4>(b, occupied) | Reach<5>(b, occupied) | Reach<6>(b, occupied) |
           Reach<7>(b, occupied);
}

}  // namespace raybits
