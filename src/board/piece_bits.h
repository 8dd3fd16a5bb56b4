// board/piece_bits.h — where each colour's pieces of each kind stand, as 64-bit sets (bit
// 8 * (rank - 1) + file - 1), kept beside the piece lists, and the fixed sets of squares from
// which a piece of a kind reaches a square on an empty board. The attack and pin tests use them
// to find the few pieces worth a closer look without going through the whole piece list.
#pragma once

#include <cstdint>

#include "board/board.h"

// Bit set of colour c's pieces of one kind: bit b is set exactly when c's piece list holds a
// piece of that kind on the square of bit b. AddPiece, ClearBoard, MakeMove and UnmakeMove keep
// it; the trial edits of the board (a king lifted for its own move test, a move tried for king
// safety) leave it alone, so its users still read the board itself for what stands where now.
// Slot 7 (AllSlot) holds the six kinds' sets together: every square colour c occupies, kept
// with them so that the generators and the pin record need not put it together at each call.
inline constexpr StateArray<&BoardState::pieceBits> pieceBits{};

namespace piecebits {

// The slot of a piece code's kind in pieceBits: pawn 1, knight 2, bishop 3, rook 4, queen 5,
// king 6; 0 for a code without a kind bit (a slot nothing reads).
constexpr int KindSlot(PieceCode piece) {
    return (piece & Pawn)     ? 1
           : (piece & Knight) ? 2
           : (piece & Bishop) ? 3
           : (piece & Rook)   ? 4
           : (piece & Queen)  ? 5
           : (piece & King)   ? 6
                              : 0;
}
constexpr int PawnSlot = 1, KnightSlot = 2, BishopSlot = 3, RookSlot = 4, QueenSlot = 5,
              KingSlot = 6, AllSlot = 7;

struct Masks {
    uint8_t kindSlot[256];          // KindSlot of every code
    uint64_t ofKind[256];           // all ones for a code with a kind bit, else 0
    uint64_t bit[SquareSlots];      // the square's own bit; 0 off the board
    Square square[64];              // the square of each bit
    uint64_t knightFrom[SquareSlots];
    uint64_t kingFrom[SquareSlots];
    uint64_t pawnFrom[2][SquareSlots];  // where a pawn of the colour stands to attack the square
    uint64_t diagonals[SquareSlots];    // the squares sharing a diagonal with it
    uint64_t lines[SquareSlots];        // the squares sharing a rank or file with it
};

constexpr bool OnBoard(int s) {
    return s >= 0 && s < SquareSlots && (s & 15) >= 1 && (s & 15) <= 8 && s / 16 >= 2 &&
           s / 16 <= 9;
}

constexpr Masks Build() {
    Masks m{};
    for (int code = 0; code < 256; code++) {
        m.kindSlot[code] = static_cast<uint8_t>(KindSlot(static_cast<PieceCode>(code)));
        m.ofKind[code] = m.kindSlot[code] != 0 ? ~uint64_t{0} : 0;
    }
    for (int s = 0; s < SquareSlots; s++) {
        if (!OnBoard(s)) continue;
        const int b = 8 * (s / 16 - 2) + (s & 15) - 1;
        m.bit[s] = uint64_t{1} << b;
        m.square[b] = static_cast<Square>(s);
    }
    const auto add = [&m](uint64_t& set, int s) {
        if (OnBoard(s)) set |= m.bit[s];
    };
    constexpr int knight[8] = {33, 31, -31, -33, 18, -14, 14, -18};
    constexpr int king[8] = {16, -16, 1, -1, 17, 15, -15, -17};
    for (int s = 0; s < SquareSlots; s++) {
        if (!OnBoard(s)) continue;
        for (int d : knight) add(m.knightFrom[s], s + d);
        for (int d : king) add(m.kingFrom[s], s + d);
        // A White pawn takes one rank up, a Black pawn one rank down.
        add(m.pawnFrom[White][s], s - 15);
        add(m.pawnFrom[White][s], s - 17);
        add(m.pawnFrom[Black][s], s + 15);
        add(m.pawnFrom[Black][s], s + 17);
        for (int i = 0; i < 8; i++) {
            uint64_t& set = i < 4 ? m.lines[s] : m.diagonals[s];
            for (int t = s + king[i]; OnBoard(t); t += king[i]) add(set, t);
        }
    }
    return m;
}

inline constexpr Masks masks = Build();

// The fixed sets above indexed by bit number instead of square, for loops that walk a bit set.
struct BitMasks {
    uint64_t knight[64];
    uint64_t king[64];
    uint64_t diagonals[64];
    uint64_t lines[64];
};

constexpr BitMasks BuildBitMasks() {
    BitMasks m{};
    for (int b = 0; b < 64; b++) {
        const Square s = masks.square[b];
        m.knight[b] = masks.knightFrom[s];
        m.king[b] = masks.kingFrom[s];
        m.diagonals[b] = masks.diagonals[s];
        m.lines[b] = masks.lines[s];
    }
    return m;
}

inline constexpr BitMasks bitMasks = BuildBitMasks();

inline Square LowestSquare(uint64_t set) { return masks.square[__builtin_ctzll(set)]; }

}  // namespace piecebits

// The bookkeeping calls for the code that moves pieces in the lists (the kind's set and, for a
// code with a kind bit, the colour's AllSlot set).
inline void PlaceBit(PieceCode piece, Square s) {
    using piecebits::masks;
    uint64_t* sets = pieceBits[piece & White];
    sets[masks.kindSlot[piece]] |= masks.bit[s];
    sets[piecebits::AllSlot] |= masks.bit[s] & masks.ofKind[piece];
}
inline void ClearBit(PieceCode piece, Square s) {
    using piecebits::masks;
    uint64_t* sets = pieceBits[piece & White];
    sets[masks.kindSlot[piece]] &= ~masks.bit[s];
    sets[piecebits::AllSlot] &= ~(masks.bit[s] & masks.ofKind[piece]);
}
inline void MoveBit(PieceCode piece, Square from, Square to) {
    using piecebits::masks;
    uint64_t* sets = pieceBits[piece & White];
    const uint64_t both = masks.bit[from] | masks.bit[to];
    sets[masks.kindSlot[piece]] ^= both;
    sets[piecebits::AllSlot] ^= both & masks.ofKind[piece];
}
