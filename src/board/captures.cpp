// board/captures.cpp — the quiescence generator: captures and promotions, or every evasion when
// in check. It trusts the pin and check record left by NoLegalMove for the same position.
#include "board/attacks.h"
#include "board/move_tables.h"
#include "board/movegen.h"
#include "board/movegen_detail.h"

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

// PawnCaptures for a known colour, for the generator's piece loop: most pawns have nothing to
// take, and with the colour fixed the two target squares and the rank tests are constants.
template <Colour C>
inline Move* PawnCapturesOf(Square s, Move* out, Square ep) {
    constexpr Colour O = C == White ? Black : White;
    constexpr int step0 = C == White ? 17 : -15;  // pawnCaptureOffsets order: towards h first
    constexpr int step1 = C == White ? 15 : -17;
    const PieceCode p0 = board[s + step0];
    const PieceCode p1 = board[s + step1];
    const bool promoting = RankOf(s) == (C == White ? 7 : 2);
    if (!promoting && !IsPieceOf(p0, O) && !IsPieceOf(p1, O) && s + step0 != ep &&
        s + step1 != ep)
        return out;
    return PawnCaptures(s, out);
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

// The piece-by-piece part of GenerateCaptures (not in check) for side C.
template <Colour C>
Move* CapturesOf(Move* out) {
    constexpr Colour O = C == White ? Black : White;
    const Square ep = epSquare[gamePly];
    const int pieces = pieceCount[C];
    for (int i = 0; i < pieces; i++) {
        const Square s = pieceList[C][i].square;
        const PieceCode piece = pieceList[C][i].piece;
        if (piece & Pawn) {
            out = PawnCapturesOf<C>(s, out, ep);
        } else if (piece & Knight) {
            if (pinDirection[s] != 0) continue;
            for (int16_t offset : knightOffsets) {
                const Square t = static_cast<Square>(s + offset);
                const PieceCode p = board[t];
                if (IsPieceOf(p, O)) out = Put(out, s, t, p, 0, Capture);
            }
        } else if (piece & King) {
            out = KingCaptures(s, out);
        } else {
            if (piece & DiagonalSliders) out = SliderMoves<false, false>(s, out, O);
            if (piece & StraightSliders) out = SliderMoves<true, false>(s, out, O);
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
