// board/captures.cpp — the quiescence generator: captures and promotions, or every evasion when
// in check. It trusts the pin and check record left by NoLegalMove for the same position.
#include "board/attacks.h"
#include "board/move_tables.h"
#include "board/movegen.h"
#include "board/movegen_detail.h"
#include "board/piece_bits.h"
#include "board/ray_bits.h"

Move* PawnCaptures(Square s, Move* out) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const bool promoting = OnSeventhRank(s, c);

    // 1. A promotion by push changes material, so it belongs here; other pushes do not.
    if (promoting && PushAllowed(s)) {
        const Square t = pawnPushes[c][s][0];
        if (board[t] == Empty) out = PutPromotions(out, s, t, 0, Promotion, c);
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

void GeneratePawnCaptures(Square s, Move* area, uint8_t* count) {
    *count = static_cast<uint8_t>(PawnCaptures(s, area + *count) - area);
}

namespace {

// PawnCaptures for a known colour, for the generator's piece loop: the steps and rank tests are
// constants and the pin is read once. Off the board a step lands on a border cell, which is
// neither empty nor a piece nor the en-passant square.
template <Colour C>
inline Move* PawnCapturesOf(Square s, Move* out, Square ep) {
    constexpr int up = C == White ? 16 : -16;
    constexpr int towardsH = pawnCaptureOffsets[C][0];
    constexpr int towardsA = pawnCaptureOffsets[C][1];
    const int pin = pinDirection[s];
    const bool promoting = RankOf(s) == (C == White ? 7 : 2);
    // 1. A promotion by push changes material, so it belongs here; other pushes do not.
    if (promoting && (pin == 0 || pin == 16 || pin == -16)) {
        const Square t = static_cast<Square>(s + up);
        if (board[t] == Empty) out = PutPromotions(out, s, t, 0, Promotion, C);
    }
    // 2. Captures, towards the h-file first.
    if (pin == 0 || pin == towardsH || pin == -towardsH)
        out = PawnCaptureOf<C, towardsH>(s, out, promoting, ep);
    if (pin == 0 || pin == towardsA || pin == -towardsA)
        out = PawnCaptureOf<C, towardsA>(s, out, promoting, ep);
    return out;
}

// The king's captures of unprotected pieces, straight steps before diagonal ones. The king is
// lifted only once an enemy piece stands next to it: most of the time none does.
Move* KingCaptures(Square k, Move* out) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const int d0 = checkers[0].direction;
    const int d1 = checkers[1].direction;
    static constexpr int8_t steps[8] = {16, -16, 1, -1, 17, 15, -15, -17};
    bool lifted = false;
    for (int step : steps) {
        const Square t = static_cast<Square>(k + step);
        const PieceCode p = board[t];
        if (!IsPieceOf(p, o)) continue;
        if (step == -d0 || step == -d1) continue;
        if (!lifted) {
            board[k] = Empty;
            lifted = true;
        }
        if (!IsAttacked(t, o)) out = Put(out, k, t, p, 0, Capture);
    }
    if (lifted) board[k] = static_cast<PieceCode>(King | c);
    return out;
}

using piecebits::bitMasks;

// The capture along ray D (a rayDirections index) from s, when the first piece on it is an
// enemy's: the bit sets find that piece without walking the empty squares. A ray with no enemy
// piece at all is passed at once. A step that raises the square raises the bit number as well,
// so the nearest piece is the lowest bit of the ray's occupied squares, else the highest.
template <int D>
inline Move* RayCapture(Square s, int b, Move* out, uint64_t occupied, uint64_t enemies) {
    const uint64_t ray = raybits::rays.beyond[D][b];
    if ((ray & enemies) == 0) return out;
    const uint64_t onRay = ray & occupied;
    const int bit = rayDirections[D] > 0 ? __builtin_ctzll(onRay) : 63 - __builtin_clzll(onRay);
    if ((enemies >> bit & 1) == 0) return out;
    const Square t = piecebits::masks.square[bit];
    return Put(out, s, t, board[t], 0, Capture);
}

// The piece-by-piece part of GenerateCaptures (not in check) for side C, in list order. The bit
// sets first name the pieces that may have a capture or promotion: the pawns with an enemy
// piece or the en-passant square on a capture square and those about to promote, the unpinned
// knights and the king with an enemy piece next to them, the sliders with one on their lines.
// Only those list entries are then generated, as the board says, each in its own order.
template <Colour C>
Move* CapturesOf(Move* out) {
    constexpr Colour O = C == White ? Black : White;
    using namespace piecebits;
    const uint64_t* own = pieceBits[C];
    const uint64_t* other = pieceBits[O];
    const uint64_t enemies = other[AllSlot];
    const uint64_t occupied = enemies | own[AllSlot];
    const Square ep = epSquare[gamePly];
    constexpr uint64_t FileA = 0x0101010101010101ull, FileH = FileA << 7;
    constexpr uint64_t PromotionRank = C == White ? 0xFFull << 48 : 0xFFull << 8;
    const uint64_t targets = enemies | masks.bit[ep];
    const uint64_t busyPawns =
        own[PawnSlot] &
        (PromotionRank | (C == White ? (targets & ~FileA) >> 9 | (targets & ~FileH) >> 7
                                     : (targets & ~FileH) << 9 | (targets & ~FileA) << 7));

    // The list entries to visit, one bit each.
    uint32_t visit = 0;
    const auto mark = [&visit](int b) { visit |= 1u << pieceIndex[masks.square[b]]; };
    for (uint64_t set = busyPawns; set != 0; set &= set - 1) mark(__builtin_ctzll(set));
    for (uint64_t set = own[KnightSlot] & ~pinnedBits; set != 0; set &= set - 1) {
        const int b = __builtin_ctzll(set);
        if ((bitMasks.knight[b] & enemies) != 0) mark(b);
    }
    const Square king = kingSquare[C];
    if ((masks.kingFrom[king] & enemies) != 0) visit |= 1u << pieceIndex[king];
    for (uint64_t set = own[BishopSlot]; set != 0; set &= set - 1) {
        const int b = __builtin_ctzll(set);
        if ((bitMasks.diagonals[b] & enemies) != 0) mark(b);
    }
    for (uint64_t set = own[RookSlot]; set != 0; set &= set - 1) {
        const int b = __builtin_ctzll(set);
        if ((bitMasks.lines[b] & enemies) != 0) mark(b);
    }
    for (uint64_t set = own[QueenSlot]; set != 0; set &= set - 1) {
        const int b = __builtin_ctzll(set);
        if (((bitMasks.diagonals[b] | bitMasks.lines[b]) & enemies) != 0) mark(b);
    }

    for (; visit != 0; visit &= visit - 1) {
        const PieceEntry entry = pieceList[C][__builtin_ctz(visit)];
        const Square s = entry.square;
        const PieceCode piece = entry.piece;
        // Sliders make most of the visits, so they are told apart first.
        if (piece & (DiagonalSliders | StraightSliders)) {
            if (pinDirection[s] != 0) {
                if (piece & DiagonalSliders) out = SliderMoves<false, false>(s, out, O);
                if (piece & StraightSliders) out = SliderMoves<true, false>(s, out, O);
                continue;
            }
            const int b = raybits::rays.bitOf[s];
            if (piece & DiagonalSliders) {
                out = RayCapture<0>(s, b, out, occupied, enemies);
                out = RayCapture<1>(s, b, out, occupied, enemies);
                out = RayCapture<2>(s, b, out, occupied, enemies);
                out = RayCapture<3>(s, b, out, occupied, enemies);
            }
            if (piece & StraightSliders) {
                out = RayCapture<4>(s, b, out, occupied, enemies);
                out = RayCapture<5>(s, b, out, occupied, enemies);
                out = RayCapture<6>(s, b, out, occupied, enemies);
                out = RayCapture<7>(s, b, out, occupied, enemies);
            }
        } else if (piece & Pawn) {
            out = PawnCapturesOf<C>(s, out, ep);
        } else if (piece & Knight) {
            const uint64_t captures = masks.knightFrom[s] & enemies;
            if ((captures & (captures - 1)) == 0) {
                const Square t = masks.square[__builtin_ctzll(captures)];
                out = Put(out, s, t, board[t], 0, Capture);
                continue;
            }
            for (int16_t offset : knightOffsets) {
                const Square t = static_cast<Square>(s + offset);
                const PieceCode p = board[t];
                if (IsPieceOf(p, O)) out = Put(out, s, t, p, 0, Capture);
            }
        } else {
            out = KingCaptures(s, out);
        }
    }
    return out;
}

}  // namespace

void GenerateCaptures(Move** list, uint8_t* count) {
    // Built in place at the top of the move-list block when it has room, so no copy is needed.
    Move local[MoveListCapacity];
    Move* area = MoveListWorkArea();
    if (area == nullptr) area = local;
    Move* out = area;

    if (checkCount != 0) {
        // 2. Every evasion, quiet ones included, in the full generator's order.
        out = Evasions(out);
    } else {
        // 3. Piece by piece in list order.
        out = sideToMove == White ? CapturesOf<White>(out) : CapturesOf<Black>(out);
    }

    // 4. No statistics here: they count the full generator only.
    const uint8_t n = static_cast<uint8_t>(out - area);
    *count = n;
    if (area == local)
        HandOverMoves(area, n, list);
    else if (n != 0)
        *list = ClaimWorkArea(n);
}
