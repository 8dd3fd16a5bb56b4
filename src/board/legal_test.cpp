// board/legal_test.cpp — does the side to move have any legal move? The same rules as the full
// generator, stopping at the first move found and writing none. The quiescence search asks this
// at every node to tell mate and stalemate from positions it may score by standing pat.
#include "board/attacks.h"
#include "board/geometry.h"
#include "board/move_tables.h"
#include "board/movegen.h"
#include "board/movegen_detail.h"
#include "board/piece_bits.h"

bool PawnHasCapture(Square s) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    for (int i = 0; i < 2; i++) {
        if (!PinAllows(s, pawnCaptureOffsets[c][i])) continue;
        const Square t = pawnCaptures[c][s][i];
        if (t == epSquare[gamePly]) {
            if (!EnPassantExposesKing(s)) return true;
        } else if (IsPieceOf(board[t], o)) {
            return true;
        }
    }
    return false;
}

namespace {

// The first square of some ray the pin allows is free or holds an enemy piece.
bool SliderCanMove(Square s, bool straight) {
    const Colour o = Opponent(sideToMove);
    for (int i = 0; i < 4; i++) {
        const int step = rayDirections[straight ? 4 + i : i];
        if (!PinAllows(s, step)) continue;
        const PieceCode p = board[s + step];  // a border cell is neither empty nor an enemy
        if (p == Empty || IsPieceOf(p, o)) return true;
    }
    return false;
}

// The king, lifted off the board, has a safe neighbour square. In check, steps along a checking
// line stay attacked and are refused without an attack test.
bool KingCanMove(Square k) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const int d0 = checkers[0].direction;
    const int d1 = checkers[1].direction;
    static constexpr int8_t steps[8] = {16, -16, 1, -1, 17, 15, -15, -17};
    bool found = false;
    board[k] = Empty;
    for (int step : steps) {
        const Square t = static_cast<Square>(k + step);
        const PieceCode p = board[t];
        if (p == Empty) {
            if (step == d0 || step == -d0 || step == d1 || step == -d1) continue;
        } else if (IsPieceOf(p, o)) {
            if (step == -d0 || step == -d1) continue;
        } else {
            continue;
        }
        if (!IsAttacked(t, o)) {
            found = true;
            break;
        }
    }
    board[k] = static_cast<PieceCode>(King | c);
    return found;
}

// Some queen, rook or bishop of ours other than the king reaches t along a clear line that its
// pin allows. Only the sliders that share a line with t are looked at (the bit sets name them);
// one behind the king on that line is blocked by the king itself.
bool OwnSliderReaches(Square t, const uint64_t* own) {
    using namespace piecebits;
    uint64_t set = (masks.diagonals[t] & (own[BishopSlot] | own[QueenSlot])) |
                   (masks.lines[t] & (own[RookSlot] | own[QueenSlot]));
    for (; set != 0; set &= set - 1) {
        const Square f = LowestSquare(set);
        const int step = geometry::tables.step[t - f + geometry::DeltaOffset];
        if (!PinAllows(f, step)) continue;
        int u = f + step;
        while (u != t && board[u] == Empty) u += step;
        if (u == t) return true;
    }
    return false;
}

// An unpinned knight of ours jumps to t.
bool OwnKnightReaches(Square t, const uint64_t* own) {
    return (piecebits::masks.knightFrom[t] & own[piecebits::KnightSlot] & ~pinnedBits) != 0;
}

// Some piece other than the king captures the single checker on q. The checking line itself
// needs no exclusion: along it from q the king stands first.
bool CheckerCanBeCaptured(Square q) {
    using namespace piecebits;
    const Colour c = sideToMove;
    const uint64_t* own = pieceBits[c];
    for (uint64_t set = masks.pawnFrom[c][q] & own[PawnSlot]; set != 0; set &= set - 1) {
        const Square f = LowestSquare(set);
        if (PinAllows(f, q - f)) return true;
    }
    const Square ep = epSquare[gamePly];
    if (ep == (c == White ? q + 16 : q - 16)) {
        const Square sides[2] = {static_cast<Square>(q + 1), static_cast<Square>(q - 1)};
        for (Square f : sides)
            if (board[f] == (Pawn | c) && PinAllows(f, ep - f)) return true;
    }
    return OwnKnightReaches(q, own) || OwnSliderReaches(q, own);
}

// Some piece other than the king moves onto the empty square m between king and checker.
bool SquareCanBeBlocked(Square m) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const uint64_t* own = pieceBits[c];
    Square b = pawnPushes[o][m][0];
    if (board[b] == Empty && RankOf(m) == (c == White ? 4 : 5)) b = pawnPushes[o][b][0];
    if (board[b] == (Pawn | c) && PushAllowed(b)) return true;
    return OwnKnightReaches(m, own) || OwnSliderReaches(m, own);
}

// The neighbours of each bit's square along the diagonals, along the rank and file, and both:
// one step of a bishop, a rook or a queen.
struct Neighbours {
    uint64_t diagonal[64];
    uint64_t straight[64];
    uint64_t all[64];
};

constexpr Neighbours BuildNeighbours() {
    using piecebits::masks;
    Neighbours n{};
    for (int b = 0; b < 64; b++) {
        const Square s = masks.square[b];
        n.diagonal[b] = masks.kingFrom[s] & masks.diagonals[s];
        n.straight[b] = masks.kingFrom[s] & masks.lines[s];
        n.all[b] = masks.kingFrom[s];
    }
    return n;
}

constexpr Neighbours neighbours = BuildNeighbours();

// 3. to 5. In check: a single check may be answered by capturing or blocking the checker;
//    otherwise, and failing that, only the king can help.
[[gnu::noinline]] uint8_t NoLegalMoveInCheck() {
    if (checkCount > 2) TooManyCheckers();
    const Square k = kingSquare[sideToMove];
    if (checkCount == 1) {
        const Square q = checkers[0].square;
        const int d = checkers[0].direction;
        if (CheckerCanBeCaptured(q)) return 0;
        if (d != 0)
            for (int m = k + d; m != q; m += d)
                if (SquareCanBeBlocked(static_cast<Square>(m))) return 0;
    }
    return KingCanMove(k) ? 0 : 1;
}

// 6. continued, for the rare position where no unpinned slider can step: piece by piece, the
//    pinned ones, en passant and the king included. Unpinned pawns and knights are asked from
//    the bit sets first.
[[gnu::noinline]] uint8_t NoLegalMoveSlowly(Colour c, const uint64_t* own, uint64_t mine) {
    using namespace piecebits;
    constexpr uint64_t FileA = 0x0101010101010101, FileH = FileA << 7;
    const uint64_t free = ~pinnedBits;
    const uint64_t* theirs = pieceBits[c == White ? Black : White];
    const uint64_t enemies = theirs[AllSlot];
    const uint64_t pawns = own[PawnSlot] & free;
    const uint64_t pawnMoves =
        c == White ? ((pawns << 8) & ~(mine | enemies)) |
                         ((((pawns & ~FileH) << 9) | ((pawns & ~FileA) << 7)) & enemies)
                   : ((pawns >> 8) & ~(mine | enemies)) |
                         ((((pawns & ~FileH) >> 7) | ((pawns & ~FileA) >> 9)) & enemies);
    if (pawnMoves != 0) return 0;
    for (uint64_t set = own[KnightSlot] & free; set != 0; set &= set - 1)
        if ((masks.knightFrom[LowestSquare(set)] & ~mine) != 0) return 0;

    Square kingAt = 0;
    for (int i = 0; i < pieceCount[c]; i++) {
        const Square s = pieceList[c][i].square;
        const PieceCode piece = pieceList[c][i].piece;
        if (piece & Pawn) {
            if (PushAllowed(s) && board[pawnPushes[c][s][0]] == Empty) return 0;
            if (PawnHasCapture(s)) return 0;
        } else if (piece & Knight) {
            if (pinDirection[s] == 0 && (masks.knightFrom[s] & ~mine) != 0) return 0;
        } else if (piece & King) {
            kingAt = s;
        } else if (pinDirection[s] != 0) {
            if ((piece & DiagonalSliders) && SliderCanMove(s, false)) return 0;
            if ((piece & StraightSliders) && SliderCanMove(s, true)) return 0;
        } else {
            // Unpinned, a slider moves as soon as one neighbour on its lines is not its own.
            const uint64_t lines = ((piece & DiagonalSliders) ? masks.diagonals[s] : 0) |
                                   ((piece & StraightSliders) ? masks.lines[s] : 0);
            if ((masks.kingFrom[s] & lines & ~mine) != 0) return 0;
        }
    }
    return kingAt != 0 && KingCanMove(kingAt) ? 0 : 1;
}

}  // namespace

uint8_t NoLegalMove() {
    // 1. and 2.
    FindPinsAndChecks();
    if (checkCount != 0) return NoLegalMoveInCheck();

    // 6. Not in check: the first piece with a move answers. Castling needs no test, since the
    //    king's step to the f- or d-square is legal whenever castling is. The king goes last:
    //    its test lifts it and asks for attacks, dearer than any other piece's, and most of the
    //    time some other piece has a move.
    // The search asks this of settled positions only (no piece lifted for a trial), where the
    // bit sets agree with the board and the piece list; off the board no bit is set, so "not our
    // own" below means an empty square or an enemy piece. Out of check only a pin can forbid a
    // move, and nearly always some unpinned queen, rook or bishop has a neighbour square on its
    // lines that is not its own, a legal step.
    using namespace piecebits;
    const Colour c = sideToMove;
    const uint64_t* own = pieceBits[c];
    const uint64_t mine = own[AllSlot];
    const uint64_t free = ~pinnedBits;
    for (uint64_t set = own[QueenSlot] & free; set != 0; set &= set - 1)
        if ((neighbours.all[__builtin_ctzll(set)] & ~mine) != 0) return 0;
    for (uint64_t set = own[RookSlot] & free; set != 0; set &= set - 1)
        if ((neighbours.straight[__builtin_ctzll(set)] & ~mine) != 0) return 0;
    for (uint64_t set = own[BishopSlot] & free; set != 0; set &= set - 1)
        if ((neighbours.diagonal[__builtin_ctzll(set)] & ~mine) != 0) return 0;
    return NoLegalMoveSlowly(c, own, mine);
}
