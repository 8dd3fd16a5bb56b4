// board/attacks.cpp — attack test, pins and checkers. Both start from the bit sets of the
// attacking side: the fixed sets of squares from which a kind of piece reaches a square rule out
// almost every piece. The attack test follows a slider that lines up along the board to see
// whether the way is clear; the pin test counts the pieces between king and slider as a set.
// The answers are those of walking every ray out from the square, at a fraction of the work.
#include "board/attacks.h"

#include "board/geometry.h"
#include "board/move_tables.h"
#include "board/piece_bits.h"
#include "board/ray_bits.h"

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

// Checkers are recorded in the order of a walk along the rays out from the king: diagonal and
// straight interleaved (steps 17, 16, 15, -16, -15, 1, -17, -1; rayRank below), then the knight
// jumps in knightOffsets order, then the two pawn capture squares. Two are kept, in this order.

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

namespace {

// The ray (in the numbering of board/ray_bits.h and rayDirections) that leads from one bit's
// square to another's along a shared line; 8 for squares on no shared line.
struct RayOfBits {
    uint8_t ray[64][64];
};

constexpr RayOfBits BuildRayOfBits() {
    RayOfBits r{};
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            r.ray[a][b] = 8;
            for (int j = 0; j < 8; j++)
                if ((raybits::rays.beyond[j][a] >> b & 1) != 0)
                    r.ray[a][b] = static_cast<uint8_t>(j);
        }
    return r;
}

constexpr RayOfBits rayOfBits = BuildRayOfBits();

// The rank of each ray (by ray number) in the order in which checkers are recorded.
constexpr uint8_t rayRank[8] = {0, 2, 4, 6, 1, 3, 5, 7};

// The rank of the knight jump from the king to each difference of squares.
struct KnightRanks {
    uint8_t of[geometry::DeltaSlots];
};

constexpr KnightRanks BuildKnightRanks() {
    KnightRanks t{};
    for (int i = 0; i < 8; i++)
        t.of[knightOffsets[i] + geometry::DeltaOffset] = static_cast<uint8_t>(8 + i);
    return t;
}

constexpr KnightRanks knightRanks = BuildKnightRanks();

}  // namespace

void FindPinsAndChecksFrom(Square k, uint64_t sliders, uint64_t knights, uint64_t pawns) {
    using namespace piecebits;
    const Colour a = sideToMove;
    const Colour enemy = a ^ 1;

    // Every enemy piece of the sets: a slider either checks (nothing between), pins the one own
    // piece between, or does nothing; a knight or pawn that reaches the king checks. Each checker
    // has a rank of its own in the order of the ray walk (one ray holds at most one checker, the
    // nearest piece), so the checkers found go into a set of ranks, whatever the order they are
    // found in, and the first two ranks are the ones kept.
    Checker byRank[18];
    uint32_t ranks = 0;
    int n = 0;
    if (sliders != 0) {
        // The squares between king and slider, as bit sets, say at once whether none, one own
        // piece or more stand there; the position is a settled one, where the sets agree with
        // the board.
        const uint64_t mine = pieceBits[a][AllSlot];
        const uint64_t occupied = mine | pieceBits[enemy][AllSlot];
        const int kb = raybits::rays.bitOf[k];
        const uint8_t* rayTo = rayOfBits.ray[kb];
        uint64_t pinned = 0;
        for (; sliders != 0; sliders &= sliders - 1) {
            const int qb = __builtin_ctzll(sliders);
            const int r = rayTo[qb];
            // The squares past the king along the ray up to the slider, less the slider's own.
            const uint64_t between = raybits::rays.beyond[r][kb] ^ raybits::rays.beyond[r][qb] ^
                                     uint64_t{1} << qb;
            const uint64_t blockers = between & occupied;
            if (blockers == 0) {
                const int rank = rayRank[r];
                ranks |= 1u << rank;
                byRank[rank] = {masks.square[qb], rayDirections[r]};
                n++;
            } else if ((blockers & (blockers - 1)) == 0 && (blockers & mine) != 0) {
                pinDirection[LowestSquare(blockers)] = rayDirections[r];
                pinned |= blockers;
            }
        }
        pinnedBits = pinned;
    }
    for (; knights != 0; knights &= knights - 1) {
        const Square q = LowestSquare(knights);
        if (board[q] == (Knight | enemy)) {
            const int rank = knightRanks.of[q - k + geometry::DeltaOffset];
            ranks |= 1u << rank;
            byRank[rank] = {q, 0};
            n++;
        }
    }
    for (; pawns != 0; pawns &= pawns - 1) {
        const Square q = LowestSquare(pawns);
        // Index 0 of our pawn's capture squares from k is the one towards the h-file.
        if (board[q] == (Pawn | enemy)) {
            const int rank = q - k == pawnCaptureOffsets[a][0] ? 16 : 17;
            ranks |= 1u << rank;
            byRank[rank] = {q, 0};
            n++;
        }
    }

    // In the order of the ray walk; only the first two are kept.
    if (ranks != 0) {
        checkers[0] = byRank[__builtin_ctz(ranks)];
        ranks &= ranks - 1;
        if (ranks != 0) checkers[1] = byRank[__builtin_ctz(ranks)];
    }
    checkCount = static_cast<uint8_t>(n);
}
