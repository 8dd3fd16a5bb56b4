// board/attacks.h — table-driven attack, pin and check queries on the current position.
// None of them changes the position; FindPinsAndChecks writes only the pin and check record.
#pragma once

#include "board/board.h"
#include "board/piece_bits.h"

// 1 when a piece of `colour` attacks square s on the board as it stands, else 0. Callers that
// ask about a king's target square lift the king first.
uint8_t IsAttacked(Square s, Colour colour);

// The squares of the pinned pieces (pinDirection not 0) as a set, in the bit numbering of
// board/piece_bits.h; written by FindPinsAndChecks only. (pinnedBits, in board/board.h)

// The part of FindPinsAndChecks for a king that some enemy piece lines up with: `sliders`,
// `knights` and `pawns` are the enemy pieces of those kinds that would reach the king's square k
// on an empty board (not all zero). For FindPinsAndChecks only.
void FindPinsAndChecksFrom(Square k, uint64_t sliders, uint64_t knights, uint64_t pawns);

namespace pins_detail {

// For each square, where the pieces stand that would reach it on an empty board, side by side:
// the four sets FindPinsAndChecks asks about the king's square in one place.
struct KingView {
    uint64_t diagonals;
    uint64_t lines;
    uint64_t knights;
    uint64_t pawns[2];  // where a pawn of each colour takes on the square from
};

struct KingViews {
    KingView at[SquareSlots];
};

constexpr KingViews BuildKingViews() {
    using piecebits::masks;
    KingViews v{};
    for (int s = 0; s < SquareSlots; s++)
        v.at[s] = {masks.diagonals[s], masks.lines[s], masks.knightFrom[s],
                   {masks.pawnFrom[Black][s], masks.pawnFrom[White][s]}};
    return v;
}

inline constexpr KingViews kingViews = BuildKingViews();

}  // namespace pins_detail

// Refreshes pinDirection (for the side to move's pieces), pinnedBits, checkCount and checkers.
// For a settled position (as MakeMove or set-up left it, no trial edit under way), since the
// pieces between king and slider are read from the bit sets. Called at every quiescence node,
// so the usual case, where no enemy piece lines up with the king at all, is settled here
// without a call.
inline void FindPinsAndChecks() {
    using namespace piecebits;
    // Only the squares pinned last time can hold a pin, so clearing those leaves every own piece
    // unpinned (and the rest of the table at 0 as well).
    for (uint64_t set = pinnedBits; set != 0; set &= set - 1) pinDirection[LowestSquare(set)] = 0;
    pinnedBits = 0;
    checkers[0].direction = 0;
    checkers[1].direction = 0;
    checkCount = 0;
    const Colour a = sideToMove;
    const Colour enemy = a ^ 1;  // sideToMove is White or Black, nothing else
    // Without a king on the board kingSquare is 0, a border cell whose sets are all empty:
    // nothing checks or pins.
    const Square k = kingSquare[a];
    const pins_detail::KingView& view = pins_detail::kingViews.at[k];
    const uint64_t* bits = pieceBits[enemy];
    const uint64_t sliders = (view.diagonals & (bits[BishopSlot] | bits[QueenSlot])) |
                             (view.lines & (bits[RookSlot] | bits[QueenSlot]));
    const uint64_t knights = view.knights & bits[KnightSlot];
    const uint64_t pawns = view.pawns[enemy] & bits[PawnSlot];
    if ((sliders | knights | pawns) != 0) FindPinsAndChecksFrom(k, sliders, knights, pawns);
}

// Walks one ray of a move table (at most `limit` entries, stopping at a 0 slot); true with the
// square and code of the first occupied square, false when the ray ends first.
bool FirstPieceOnRay(int limit, const Square* ray, Square* square, PieceCode* piece);
