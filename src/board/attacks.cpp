// board/attacks.cpp — attack test, pins and checkers. Both go through the attacking side's piece
// list: one table lookup on the square difference rules out almost every piece, and only a
// slider that lines up is followed along the board to see whether the way is clear. The answers
// are those of walking every ray out from the square, at a fraction of the work.
#include "board/attacks.h"

#include "board/geometry.h"
#include "board/move_tables.h"
#include "board/piece_bits.h"

bool FirstPieceOnRay(int limit, const Square* ray, Square* square, PieceCode* piece) {
    for (int i = 0; i < limit && ray[i] != 0; i++) {
        if (board[ray[i]] != Empty) {
            if (board[ray[i]] == OffBoard) return false;
            *square = ray[i];
            *piece = board[ray[i]];
            return true;
        }
    }
    return false;
}

uint64_t pinnedBits;

namespace {

// Order in which the rays from the king are examined: diagonal and straight interleaved (steps
// 17, 16, 15, -16, -15, 1, -17, -1), then the knight jumps in knightOffsets order, then the two
// pawn capture squares. Two checkers are recorded in this order.
int RayRank(int step) {
    switch (step) {
    case 17: return 0;
    case 16: return 1;
    case 15: return 2;
    case -16: return 3;
    case -15: return 4;
    case 1: return 5;
    case -17: return 6;
    default: return 7;  // -1
    }
}

int KnightRank(int offset) {
    for (int i = 0; i < 8; i++)
        if (knightOffsets[i] == offset) return 8 + i;
    return 15;
}

}  // namespace

namespace {

// The slider on q reaches s along the line they share: every square between is empty.
inline bool SliderReaches(Square q, Square s) {
    const int step = geometry::tables.step[s - q + geometry::DeltaOffset];
    int t = q + step;
    while (t != s && board[t] == Empty) t += step;
    return t == s;
}

// Some piece of the set, which holds `piece`s, stands on the board (not lifted or overwritten
// by a trial move) and reaches s; sliders need the way clear.
template <bool Slider>
inline bool AnyReaches(uint64_t set, PieceCode piece, Square s) {
    for (; set != 0; set &= set - 1) {
        const Square q = piecebits::LowestSquare(set);
        if (board[q] != piece) continue;
        if (!Slider || SliderReaches(q, s)) return true;
    }
    return false;
}

}  // namespace

uint8_t IsAttacked(Square s, Colour colour) {
    using namespace piecebits;
    const Colour c = colour == White ? White : Black;
    // Square 0 and the other border cells are attacked by nothing.
    if (board[s] == OffBoard) return 0;
    // Only the pieces that would reach s on an empty board are looked at; most of the time
    // there is none.
    const uint64_t* bits = pieceBits[c];
    const uint64_t pawns = masks.pawnFrom[c][s] & bits[PawnSlot];
    const uint64_t knights = masks.knightFrom[s] & bits[KnightSlot];
    const uint64_t kings = masks.kingFrom[s] & bits[KingSlot];
    const uint64_t diagonal = masks.diagonals[s];
    const uint64_t straight = masks.lines[s];
    const uint64_t bishops = diagonal & bits[BishopSlot];
    const uint64_t rooks = straight & bits[RookSlot];
    const uint64_t queens = (diagonal | straight) & bits[QueenSlot];
    if ((pawns | knights | kings | bishops | rooks | queens) == 0) return 0;
    return AnyReaches<false>(pawns, static_cast<PieceCode>(Pawn | c), s) ||
           AnyReaches<false>(knights, static_cast<PieceCode>(Knight | c), s) ||
           AnyReaches<false>(kings, static_cast<PieceCode>(King | c), s) ||
           AnyReaches<true>(bishops, static_cast<PieceCode>(Bishop | c), s) ||
           AnyReaches<true>(rooks, static_cast<PieceCode>(Rook | c), s) ||
           AnyReaches<true>(queens, static_cast<PieceCode>(Queen | c), s);
}

void FindPinsAndChecksFrom(Square k, uint64_t sliders, uint64_t knights, uint64_t pawns) {
    using namespace piecebits;
    const Colour a = sideToMove;
    const Colour enemy = a == White ? Black : White;

    // Every enemy piece of the sets: a slider either checks (nothing between), pins the one own
    // piece between, or does nothing; a knight or pawn that reaches the king checks. The order in
    // which they are found does not matter, the sort below puts them in ray order.
    struct Found {
        int rank;
        Square square;
        int16_t direction;
    };
    Found found[16];
    int n = 0;
    const uint64_t* bits = pieceBits[enemy];
    uint64_t pinned = 0;
    for (; sliders != 0; sliders &= sliders - 1) {
        const Square q = LowestSquare(sliders);
        // The piece the sets name must still stand there.
        if (board[q] != static_cast<PieceCode>(
                     ((masks.bit[q] & bits[QueenSlot]) != 0 ? Queen
                      : (masks.bit[q] & bits[BishopSlot]) != 0 ? Bishop
                                                               : Rook) |
                     enemy))
            continue;
        const int step = geometry::tables.step[q - k + geometry::DeltaOffset];
        int t = k + step;
        while (board[t] == Empty) t += step;
        if (t == q) {
            found[n++] = {RayRank(step), q, static_cast<int16_t>(step)};
        } else if (IsPieceOf(board[t], a)) {
            int u = t + step;
            while (board[u] == Empty) u += step;
            if (u == q) {
                pinDirection[t] = static_cast<int16_t>(step);
                pinned |= masks.bit[t];
            }
        }
    }
    pinnedBits = pinned;
    for (; knights != 0; knights &= knights - 1) {
        const Square q = LowestSquare(knights);
        if (board[q] == (Knight | enemy)) found[n++] = {KnightRank(q - k), q, 0};
    }
    for (; pawns != 0; pawns &= pawns - 1) {
        const Square q = LowestSquare(pawns);
        // Index 0 of our pawn's capture squares from k is the one towards the h-file.
        if (board[q] == (Pawn | enemy))
            found[n++] = {q - k == pawnCaptureOffsets[a][0] ? 16 : 17, q, 0};
    }

    // In the order of the ray walk; only the first two are kept.
    for (int i = 1; i < n; i++) {
        const Found f = found[i];
        int j = i;
        for (; j > 0 && found[j - 1].rank > f.rank; j--) found[j] = found[j - 1];
        found[j] = f;
    }
    for (int i = 0; i < n && i < 2; i++) {
        checkers[i].square = found[i].square;
        checkers[i].direction = found[i].direction;
    }
    checkCount = static_cast<uint8_t>(n);
}
