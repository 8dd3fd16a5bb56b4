// board/movegen.cpp — the strictly legal full generator and the sub-generators it shares with
// the quiescence generator. Legality comes from the pin and check record and from IsAttacked on
// king targets; no move is played to test it. Rays are followed on the board itself: the border
// cells stop every walk, so no step needs a test of its own.
#include "board/movegen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/attacks.h"
#include "board/move_tables.h"
#include "board/movegen_detail.h"
#include "board/piece_bits.h"
#include "board/ray_bits.h"
#include "platform/console.h"

void TooManyCheckers() {
    ConsolePrintf("ERROR: %d times in check\n", checkCount);
    AbortProcess();
}

bool EnPassantExposesKing(Square s) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const Square k = kingSquare[c];
    if (RankOf(k) != RankOf(s)) return false;

    const Square ep = epSquare[gamePly];
    const Square victim = c == White ? static_cast<Square>(ep - 16) : static_cast<Square>(ep + 16);
    const PieceCode mover = board[s];
    const PieceCode taken = board[victim];
    board[s] = Empty;
    board[victim] = Empty;

    bool exposed = false;
    Square e;
    PieceCode p;
    const PieceCode rook = static_cast<PieceCode>(Rook | o);
    const PieceCode queen = static_cast<PieceCode>(Queen | o);
    if (FirstPieceOnRay(StraightRaySlots, straightRays[k][2], &e, &p) && (p == rook || p == queen))
        exposed = true;
    if (!exposed && FirstPieceOnRay(StraightRaySlots, straightRays[k][3], &e, &p) &&
        (p == rook || p == queen))
        exposed = true;

    board[s] = mover;
    board[victim] = taken;
    return exposed;
}

void HandOverMoves(const Move* area, uint8_t count, Move** list) {
    if (count == 0) return;
    Move* block = AllocateMoveList(count);
    memcpy(block, area, sizeof(Move) * count);
    *list = block;
}

Move* PawnMoves(Square s, Move* out) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const bool promoting = OnSeventhRank(s, c);

    // 1. Pushes.
    if (PushAllowed(s)) {
        const Square t = pawnPushes[c][s][0];
        if (board[t] == Empty) {
            if (promoting)
                out = PutPromotions(out, s, t, 0, Promotion, c);
            else
                out = Put(out, s, t, 0, 0, 0);
            const Square t2 = pawnPushes[c][s][1];  // 0 off the start rank: the border cell
            if (board[t2] == Empty) out = Put(out, s, t2, 0, 0, DoublePush);
        }
    }
    // 2. Captures, towards the h-file first.
    const Square ep = epSquare[gamePly];
    for (int i = 0; i < 2; i++) {
        if (!PinAllows(s, pawnCaptureOffsets[c][i])) continue;
        const Square t = pawnCaptures[c][s][i];
        if (t == ep) {
            if (!EnPassantExposesKing(s))
                out = Put(out, s, t, static_cast<PieceCode>(Pawn | o), 0, EnPassant | Capture);
        } else if (IsPieceOf(board[t], o)) {
            if (promoting)
                out = PutPromotions(out, s, t, board[t], Promotion | Capture, c);
            else
                out = Put(out, s, t, board[t], 0, Capture);
        }
    }
    return out;
}

namespace {

// PawnMoves for a known colour, for the generator's piece loop: the steps and rank tests are
// constants and the pin is read once; an unpinned pawn, nearly every one, skips the pin tests.
// Off the board a step lands on a border cell, which is neither empty nor a piece nor the
// en-passant square, just as the tables' 0 entries.
template <Colour C, class Out>
inline Out PawnMovesOf(Square s, Out out, Square ep) {
    constexpr int up = C == White ? 16 : -16;
    constexpr int towardsH = pawnCaptureOffsets[C][0];
    constexpr int towardsA = pawnCaptureOffsets[C][1];
    const int pin = pinDirection[s];
    const int rank = RankOf(s);
    const bool promoting = rank == (C == White ? 7 : 2);

    // 1. Pushes.
    if (pin == 0 || pin == 16 || pin == -16) {
        const Square t = static_cast<Square>(s + up);
        if (board[t] == Empty) {
            if (promoting)
                out = PutPromotions(out, s, t, 0, Promotion, C);
            else
                out = Put(out, s, t, 0, 0, 0);
            const Square t2 = static_cast<Square>(s + 2 * up);
            if (rank == (C == White ? 2 : 7) && board[t2] == Empty)
                out = Put(out, s, t2, 0, 0, DoublePush);
        }
        if (pin != 0) return out;  // a file pin leaves no capture
    } else if (pin != towardsH && pin != -towardsH) {
        return pin == towardsA || pin == -towardsA
                   ? PawnCaptureOf<C, towardsA>(s, out, promoting, ep)
                   : out;
    } else {
        return PawnCaptureOf<C, towardsH>(s, out, promoting, ep);
    }
    // 2. Captures, towards the h-file first.
    out = PawnCaptureOf<C, towardsH>(s, out, promoting, ep);
    return PawnCaptureOf<C, towardsA>(s, out, promoting, ep);
}

// Castling of side c, not in check; the rights guarantee king and rook are unmoved, the
// squares are tested here, `attacked(s)` telling whether the enemy attacks s. Whether the king
// stands on its square or is lifted makes no difference: out of check no enemy line runs
// through it.
template <class Out, class Attacked>
Out CastlingMoves(Colour c, Out out, Attacked attacked) {
    const uint8_t r = castlingRights[gamePly];
    const Square e = c == White ? 37 : 149;
    if (r & (c == White ? WhiteKingSide : BlackKingSide)) {
        const Square f = static_cast<Square>(e + 1), g = static_cast<Square>(e + 2);
        if (board[f] == Empty && board[g] == Empty && !attacked(f) && !attacked(g))
            out = Put(out, e, g, 0, 0, CastleKingSide);
    }
    if (r & (c == White ? WhiteQueenSide : BlackQueenSide)) {
        // The rook passes the b-square, the king does not: only d and c must be safe.
        const Square d = static_cast<Square>(e - 1), cs = static_cast<Square>(e - 2),
                     b = static_cast<Square>(e - 3);
        if (board[d] == Empty && board[cs] == Empty && board[b] == Empty && !attacked(d) &&
            !attacked(cs))
            out = Put(out, e, cs, 0, 0, CastleQueenSide);
    }
    return out;
}

using piecebits::bitMasks;

// The squares of `near` that colour O attacks, as IsAttacked would answer them one by one on
// the board as it stands with `occupied` for its pieces (the side to move's king left out:
// lifted, its attackers also cover the squares behind it). Pawns, knights and kings first; a
// slider is followed only when its lines cross a square of `near` still unattacked. The bit sets
// must agree with the board: the position as MakeMove left it, with no trial edit under way.
template <Colour O>
inline uint64_t AttackedNear(uint64_t occupied, uint64_t near) {
    using namespace piecebits;
    constexpr uint64_t FileA = 0x0101010101010101ull, FileH = FileA << 7;
    const uint64_t* e = pieceBits[O];
    const uint64_t pawns = e[PawnSlot];
    uint64_t attacked = O == White ? (pawns & ~FileA) << 7 | (pawns & ~FileH) << 9
                                   : (pawns & ~FileA) >> 9 | (pawns & ~FileH) >> 7;
    for (uint64_t set = e[KnightSlot]; set != 0; set &= set - 1)
        attacked |= bitMasks.knight[__builtin_ctzll(set)];
    for (uint64_t set = e[KingSlot]; set != 0; set &= set - 1)
        attacked |= bitMasks.king[__builtin_ctzll(set)];
    attacked &= near;
    for (uint64_t set = e[BishopSlot] | e[QueenSlot]; set != 0; set &= set - 1) {
        const int b = __builtin_ctzll(set);
        if ((bitMasks.diagonals[b] & near & ~attacked) != 0)
            attacked |= raybits::DiagonalReach(b, occupied) & near;
    }
    for (uint64_t set = e[RookSlot] | e[QueenSlot]; set != 0; set &= set - 1) {
        const int b = __builtin_ctzll(set);
        if ((bitMasks.lines[b] & near & ~attacked) != 0)
            attacked |= raybits::StraightReach(b, occupied) & near;
    }
    return attacked;
}

// The king's steps in the generation order, straight then diagonal, and for each of the 256
// sets of neighbours, given by their bit offsets -9, -8, -7, -1, +1, +7, +8, +9 from the king's
// bit as bits 0 to 7, the same set with bit i standing for step[i].
struct KingStepOrder {
    int8_t step[8];
    uint8_t of[256];
};

constexpr KingStepOrder BuildKingStepOrder() {
    KingStepOrder t{{16, -16, 1, -1, 17, 15, -15, -17}, {}};
    constexpr int offsets[8] = {-9, -8, -7, -1, 1, 7, 8, 9};  // bit offsets of the set's bits
    constexpr int bitSteps[8] = {8, -8, 1, -1, 9, 7, -7, -9};  // bit offsets in step order
    for (int set = 0; set < 256; set++)
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                if ((set >> j & 1) && offsets[j] == bitSteps[i]) t.of[set] |= 1 << i;
    return t;
}

inline constexpr KingStepOrder kingStepOrder = BuildKingStepOrder();

// The king's moves: 1. the squares the enemy attacks around it, the king lifted (a slider
// checking through its square also covers the squares behind it); 2. straight steps, then
// diagonal ones, to a square that is empty or an enemy's and not attacked; 3. castling.
template <class Out>
Out KingMovesTo(Square k, Out out) {
    using piecebits::masks;
    const Colour c = sideToMove;
    const uint64_t* ours = pieceBits[c];
    const uint64_t* theirs = pieceBits[Opponent(c)];
    const uint64_t own = ours[piecebits::AllSlot];
    const uint64_t occupied = (own | theirs[piecebits::AllSlot]) & ~masks.bit[k];
    // Only the neighbours that are empty or an enemy's matter, and for castling the squares the
    // king passes: d and c, f and g.
    const uint8_t rights = checkCount == 0 ? castlingRights[gamePly] : 0;
    constexpr uint64_t CastlingSquares[2] = {0x6Cull << 56, 0x6Cull};
    const uint64_t targets = masks.kingFrom[k] & ~own;
    const uint64_t near =
        targets | ((rights & (c == White ? 3 : 12)) != 0 ? CastlingSquares[c] : 0);
    if (near == 0) return out;

    // 1.
    const uint64_t attacked = c == White ? AttackedNear<Black>(occupied, near)
                                         : AttackedNear<White>(occupied, near);

    // 2.
    const uint64_t free = targets & ~attacked;
    if (free != 0) {
        // The neighbours in step order, one bit each, from a window of the set with the king on
        // its bit 9 (a window that falls off the set's edge holds no neighbour there either).
        const int b = raybits::rays.bitOf[k];
        const uint64_t w = b >= 9 ? free >> (b - 9) : free << (9 - b);
        uint32_t order =
            kingStepOrder.of[(w & 7) | (w >> 5 & 8) | (w >> 6 & 16) | (w >> 11 & 0xE0)];
        for (; order != 0; order &= order - 1) {
            const Square t = static_cast<Square>(k + kingStepOrder.step[__builtin_ctz(order)]);
            const PieceCode p = board[t];
            out = Put(out, k, t, p, 0, p != Empty ? Capture : 0);
        }
    }

    // 3.
    if (rights != 0)
        out = CastlingMoves(c, out,
                            [attacked](Square s) { return (attacked & masks.bit[s]) != 0; });
    return out;
}

// The side to move's pieces as the evasions need them, from the bit sets (the position as
// MakeMove left it): the knights that may move (a pinned knight never does), the sliders by the
// lines they move along, and every occupied square.
struct Movers {
    uint64_t pawns;
    uint64_t knights;
    uint64_t diagonal;
    uint64_t straight;
    uint64_t occupied;
};

inline Movers MoversOfSideToMove() {
    const uint64_t* ours = pieceBits[sideToMove];
    const uint64_t* theirs = pieceBits[Opponent(sideToMove)];
    Movers m;
    m.pawns = ours[piecebits::PawnSlot];
    m.knights = ours[piecebits::KnightSlot] & ~pinnedBits;
    m.diagonal = ours[piecebits::BishopSlot] | ours[piecebits::QueenSlot];
    m.straight = ours[piecebits::RookSlot] | ours[piecebits::QueenSlot];
    m.occupied = ours[piecebits::AllSlot] | theirs[piecebits::AllSlot];
    return m;
}

// The move of the own slider that reaches square t (bit b) along ray R (a rayDirections index)
// seen from t: the first piece out from t, when it is one of `sliders` and its pin allows the
// line. A ray without such a slider is passed at once; so is ray `skip`.
template <int R, class Out>
inline Out SliderOnto(Square t, int b, uint64_t occupied, uint64_t sliders, int skip, Out out,
                      PieceCode victim, uint8_t flags) {
    const uint64_t ray = raybits::rays.beyond[R][b];
    if ((ray & sliders) == 0 || R == skip) return out;
    const uint64_t onRay = ray & occupied;
    const int first = rayDirections[R] > 0 ? __builtin_ctzll(onRay) : 63 - __builtin_clzll(onRay);
    if ((sliders >> first & 1) == 0) return out;
    const Square f = piecebits::masks.square[first];
    return PinAllows(f, rayDirections[R]) ? Put(out, f, t, victim, 0, flags) : out;
}

// Every own slider's move onto square t, rays in rayDirections order; `skip` is a ray left out
// (the one back towards the king when t holds the checker), -1 for none.
template <class Out>
inline Out SlidersOnto(Square t, const Movers& m, int skip, Out out, PieceCode victim,
                       uint8_t flags) {
    const int b = raybits::rays.bitOf[t];
    if ((piecebits::masks.diagonals[t] & m.diagonal) != 0) {
        out = SliderOnto<0>(t, b, m.occupied, m.diagonal, skip, out, victim, flags);
        out = SliderOnto<1>(t, b, m.occupied, m.diagonal, skip, out, victim, flags);
        out = SliderOnto<2>(t, b, m.occupied, m.diagonal, skip, out, victim, flags);
        out = SliderOnto<3>(t, b, m.occupied, m.diagonal, skip, out, victim, flags);
    }
    if ((piecebits::masks.lines[t] & m.straight) != 0) {
        out = SliderOnto<4>(t, b, m.occupied, m.straight, skip, out, victim, flags);
        out = SliderOnto<5>(t, b, m.occupied, m.straight, skip, out, victim, flags);
        out = SliderOnto<6>(t, b, m.occupied, m.straight, skip, out, victim, flags);
        out = SliderOnto<7>(t, b, m.occupied, m.straight, skip, out, victim, flags);
    }
    return out;
}

// The ray index of a step (rayDirections order), -1 for 0: one table entry per step from -17
// to 17 rather than a search, for every check by a slider.
struct RayIndices {
    int8_t of[35];
};

constexpr RayIndices BuildRayIndices() {
    RayIndices t{};
    for (int8_t& r : t.of) r = -1;
    for (int r = 0; r < 8; r++) t.of[rayDirections[r] + 17] = static_cast<int8_t>(r);
    return t;
}

inline constexpr RayIndices rayIndices = BuildRayIndices();

inline int RayIndex(int step) { return rayIndices.of[step + 17]; }

template <class Out>
Out CheckerCapturesTo(const Checker& checker, const Movers& m, Out out) {
    using piecebits::masks;
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const Square q = checker.square;
    const PieceCode victim = board[q];

    // 1. Pawns: an enemy pawn's capture squares from q are where our pawns capture q from.
    if ((masks.pawnFrom[c][q] & m.pawns) != 0) {
        for (int i = 0; i < 2; i++) {
            const Square f = pawnCaptures[o][q][i];
            if (f == 0 || board[f] != (Pawn | c) || !PinAllows(f, q - f)) continue;
            if (OnSeventhRank(f, c))
                out = PutPromotions(out, f, q, victim, Promotion | Capture, c);
            else
                out = Put(out, f, q, victim, 0, Capture);
        }
    }
    // 2. En passant, when the checker is the pawn that has just made its two-step push.
    const Square ep = epSquare[gamePly];
    if (ep == (c == White ? q + 16 : q - 16)) {
        const Square sides[2] = {static_cast<Square>(q + 1), static_cast<Square>(q - 1)};
        for (Square f : sides)
            if (board[f] == (Pawn | c) && PinAllows(f, ep - f))
                out = Put(out, f, ep, victim, 0, EnPassant | Capture);
    }
    // 3. Knights; a pinned knight can never move.
    if ((masks.knightFrom[q] & m.knights) != 0) {
        for (int16_t offset : knightOffsets) {
            const Square f = static_cast<Square>(q + offset);
            if (board[f] == (Knight | c) && pinDirection[f] == 0)
                out = Put(out, f, q, victim, 0, Capture);
        }
    }
    // 4. and 5. Sliders, skipping the ray from the checker back towards our king.
    return SlidersOnto(q, m, RayIndex(-checker.direction), out, victim, Capture);
}

template <class Out>
Out BlocksTo(Square t, const Movers& m, Out out) {
    using piecebits::masks;
    const Colour c = sideToMove;
    const Colour o = Opponent(c);

    // 1. A pawn pushing onto t: one step, or two from the start rank over an empty square.
    Square b = pawnPushes[o][t][0];
    uint8_t flags = 0;
    if (board[b] == Empty && RankOf(t) == (c == White ? 4 : 5)) {
        b = pawnPushes[o][b][0];
        flags = DoublePush;
    }
    if (board[b] == (Pawn | c) && PushAllowed(b)) {
        if (OnSeventhRank(b, c))
            out = PutPromotions(out, b, t, 0, Promotion, c);
        else
            out = Put(out, b, t, 0, 0, flags);
    }
    // 2. Knights.
    if ((masks.knightFrom[t] & m.knights) != 0) {
        for (int16_t offset : knightOffsets) {
            const Square f = static_cast<Square>(t + offset);
            if (board[f] == (Knight | c) && pinDirection[f] == 0) out = Put(out, f, t, 0, 0, 0);
        }
    }
    // 3. and 4. Sliders.
    return SlidersOnto(t, m, -1, out, 0, 0);
}

template <class Out>
Out EvasionsTo(Out out) {
    if (checkCount > 2) TooManyCheckers();
    const Square k = kingSquare[sideToMove];
    if (checkCount == 1) {
        const Checker& checker = checkers[0];
        const Movers m = MoversOfSideToMove();
        out = CheckerCapturesTo(checker, m, out);
        if (checker.direction != 0)
            for (int s = k + checker.direction; s != checker.square; s += checker.direction)
                out = BlocksTo(static_cast<Square>(s), m, out);
    }
    return KingMovesTo(k, out);
}

// The cells a piece of colour C may move to: empty ones and those of enemy pieces.
struct Landing {
    bool on[2][256];
};

constexpr Landing BuildLanding() {
    Landing l{};
    for (int p = 0; p < 256; p++) {
        for (int c = 0; c < 2; c++)
            l.on[c][p] = p == Empty || (p < OffBoard && (p & White) != c);
    }
    return l;
}

inline constexpr Landing landing = BuildLanding();

// An unpinned knight's jumps in knightOffsets order, without a branch per target; a pinned
// knight never moves.
template <Colour C, class Out>
inline Out KnightMovesOf(Square s, Out out) {
    if (pinDirection[s] != 0) return out;
    for (int16_t offset : knightOffsets) {
        const Square t = static_cast<Square>(s + offset);
        const PieceCode p = board[t];
        out = PutIf(out, landing.on[C][p], s, t, p, p != Empty ? Capture : 0);
    }
    return out;
}

template <Colour C, class Out>
inline Out PieceMovesAt(Square s, PieceCode piece, Out out, Square ep) {
    constexpr Colour O = C == White ? Black : White;
    if (piece & Pawn) return PawnMovesOf<C>(s, out, ep);
    if (piece & Knight) return KnightMovesOf<C>(s, out);
    if (piece & King) return KingMovesTo(s, out);
    if (piece & DiagonalSliders) out = SliderMoves<false, true>(s, out, O);
    if (piece & StraightSliders) out = SliderMoves<true, true>(s, out, O);
    return out;
}

// The number of set bits: with Popcnt the processor's instruction (the caller must be compiled for
// it), else a portable count.
template <bool Popcnt>
[[gnu::always_inline]] inline int CountBits(uint64_t x) {
    if constexpr (Popcnt) return __builtin_popcountll(x);
    x = x - ((x >> 1) & 0x5555555555555555);
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// The tally of side C's moves, not in check. Unpinned pawns are counted all at once, a whole set
// of pushes or captures per shift, a promotion as its four moves; their en passant and every
// pinned pawn go through the list's own code. An unpinned knight, bishop, rook or queen moves to
// every square it reaches that holds no piece of its own; a pinned one goes through the list's
// code. The king steps to the neighbours that are neither its own pieces' nor attacked.
template <Colour C, bool Popcnt>
[[gnu::always_inline]] inline MoveTally TallyOf(MoveTally out, Square ep) {
    using namespace piecebits;
    constexpr Colour O = C == White ? Black : White;
    constexpr uint64_t FileA = 0x0101010101010101, FileH = FileA << 7;
    constexpr uint64_t DoubleStepRank = C == White ? 0xFFull << 16 : 0xFFull << 40;  // 3rd, 6th
    constexpr uint64_t LastRank = C == White ? 0xFFull << 56 : 0xFFull;
    const uint64_t* ours = pieceBits[C];
    const uint64_t* theirs = pieceBits[O];
    const uint64_t own = ours[AllSlot];
    const uint64_t enemies = theirs[AllSlot];
    const uint64_t occupied = own | enemies;

    // 1. Pawns.
    const uint64_t pawns = ours[PawnSlot];
    const uint64_t free = pawns & ~pinnedBits;
    uint64_t one, two, towardsH, towardsA;
    if constexpr (C == White) {
        one = (free << 8) & ~occupied;
        two = ((one & DoubleStepRank) << 8) & ~occupied;
        towardsH = ((free & ~FileH) << 9) & enemies;
        towardsA = ((free & ~FileA) << 7) & enemies;
    } else {
        one = (free >> 8) & ~occupied;
        two = ((one & DoubleStepRank) >> 8) & ~occupied;
        towardsH = ((free & ~FileH) >> 7) & enemies;
        towardsA = ((free & ~FileA) >> 9) & enemies;
    }
    out.n += CountBits<Popcnt>(one) + CountBits<Popcnt>(two) + CountBits<Popcnt>(towardsH) +
             CountBits<Popcnt>(towardsA);
    if (((one | towardsH | towardsA) & LastRank) != 0)
        out.n += 3 * (CountBits<Popcnt>(one & LastRank) + CountBits<Popcnt>(towardsH & LastRank) +
                      CountBits<Popcnt>(towardsA & LastRank));
    for (uint64_t set = masks.pawnFrom[C][ep] & free; set != 0; set &= set - 1)
        if (!EnPassantExposesKing(LowestSquare(set))) out.n++;
    for (uint64_t set = pawns & pinnedBits; set != 0; set &= set - 1)
        out = PawnMovesOf<C>(LowestSquare(set), out, ep);

    // 2. Knights; a pinned one never moves.
    for (uint64_t set = ours[KnightSlot] & ~pinnedBits; set != 0; set &= set - 1)
        out.n += CountBits<Popcnt>(masks.knightFrom[LowestSquare(set)] & ~own);

    // 3. Sliders.
    const uint64_t diagonal = ours[BishopSlot] | ours[QueenSlot];
    const uint64_t straight = ours[RookSlot] | ours[QueenSlot];
    for (uint64_t set = diagonal & ~pinnedBits; set != 0; set &= set - 1)
        out.n += CountBits<Popcnt>(raybits::DiagonalReach(__builtin_ctzll(set), occupied) & ~own);
    for (uint64_t set = straight & ~pinnedBits; set != 0; set &= set - 1)
        out.n += CountBits<Popcnt>(raybits::StraightReach(__builtin_ctzll(set), occupied) & ~own);
    for (uint64_t set = diagonal & pinnedBits; set != 0; set &= set - 1)
        out = SliderMoves<false, true>(LowestSquare(set), out, O);
    for (uint64_t set = straight & pinnedBits; set != 0; set &= set - 1)
        out = SliderMoves<true, true>(LowestSquare(set), out, O);

    // 4. The king. Out of check no enemy line runs through its square, so it need not be lifted
    //    for the attack tests. Castling asks again about the f- and d-squares, empty neighbours
    //    whose answers the steps already have.
    for (uint64_t kings = ours[KingSlot]; kings != 0; kings &= kings - 1) {
        const uint64_t neighbours = masks.kingFrom[LowestSquare(kings)];
        uint64_t safe = 0;
        for (uint64_t set = neighbours & ~own; set != 0; set &= set - 1) {
            if (IsAttacked(LowestSquare(set), O)) continue;
            out.n++;
            safe |= set & -set;
        }
        out = CastlingMoves(C, out, [neighbours, safe](Square s) {
            const uint64_t bit = masks.bit[s];
            return (neighbours & bit) != 0 ? (safe & bit) == 0 : IsAttacked(s, O) != 0;
        });
    }
    return out;
}

// Step 5 of AllMoves for side C: piece by piece in list order.
template <Colour C, class Out>
Out PieceMovesOf(Out out) {
    const Square ep = epSquare[gamePly];
    const int pieces = pieceCount[C];
    for (int i = 0; i < pieces; i++)
        out = PieceMovesAt<C>(pieceList[C][i].square, pieceList[C][i].piece, out, ep);
    return out;
}

// Every legal move, in the generation order: 1. the pin and check record; 2. to 4. in check,
// the evasions; 5. otherwise the moves of each piece.
template <class Out>
Out AllMoves(Out out) {
    FindPinsAndChecks();
    if (checkCount != 0) return EvasionsTo(out);
    return sideToMove == White ? PieceMovesOf<White>(out) : PieceMovesOf<Black>(out);
}

}  // namespace

Move* KingMoves(Square k, Move* out) { return KingMovesTo(k, out); }

Move* CheckerCaptures(const Checker& checker, Move* out) {
    return CheckerCapturesTo(checker, MoversOfSideToMove(), out);
}

Move* Blocks(Square t, Move* out) { return BlocksTo(t, MoversOfSideToMove(), out); }

Move* Evasions(Move* out) { return EvasionsTo(out); }

void GeneratePawnMoves(Square s, Move* area, uint8_t* count) {
    *count = static_cast<uint8_t>(PawnMoves(s, area + *count) - area);
}

void GenerateKingMoves(Square k, Move* area, uint8_t* count) {
    *count = static_cast<uint8_t>(KingMoves(k, area + *count) - area);
}

void GenerateCheckerCaptures(const Checker& checker, Move* area, uint8_t* count) {
    *count = static_cast<uint8_t>(CheckerCaptures(checker, area + *count) - area);
}

void GenerateBlocks(Square t, Move* area, uint8_t* count) {
    *count = static_cast<uint8_t>(Blocks(t, area + *count) - area);
}

void GenerateEvasions(Move* area, uint8_t* count) {
    *count = static_cast<uint8_t>(Evasions(area + *count) - area);
}

void GenerateMoves(Move** list, uint8_t* count) {
    // Built in place at the top of the move-list block when it has room, so no copy is needed.
    Move local[MoveListCapacity];
    Move* area = MoveListWorkArea();
    if (area == nullptr) area = local;
    const uint8_t n = static_cast<uint8_t>(AllMoves(area) - area);

    // 6.
    *count = n;
    if (area == local)
        HandOverMoves(area, n, list);
    else if (n != 0)
        *list = ClaimWorkArea(n);
    movesGenerated += n;
    timesGenerated++;
}

namespace {

// AllMoves with a tally: in check the evasions, else the count by sets.
template <bool Popcnt>
[[gnu::always_inline]] inline int Tally() {
    FindPinsAndChecks();
    if (checkCount != 0) return EvasionsTo(MoveTally{0}).n;
    const Square ep = epSquare[gamePly];
    const MoveTally tally = sideToMove == White ? TallyOf<White, Popcnt>(MoveTally{0}, ep)
                                                : TallyOf<Black, Popcnt>(MoveTally{0}, ep);
    return tally.n;
}

#if defined(__x86_64__) || defined(__i386__)
// The tally counts many bit sets, a single instruction on nearly every x86-64 processor; the
// default build may not assume it, so the processor is asked once.
[[gnu::target("popcnt")]] int TallyWithPopcnt() { return Tally<true>(); }

bool HasPopcnt() {
    static const bool popcnt = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return popcnt;
}
#else
// Elsewhere the compiler's bit count is the best there is.
int TallyWithPopcnt() { return Tally<true>(); }
bool HasPopcnt() { return true; }
#endif

}  // namespace

int PortableCountMoves() { return Tally<false>(); }

int CountMoves() { return HasPopcnt() ? TallyWithPopcnt() : PortableCountMoves(); }
