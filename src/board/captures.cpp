// board/captures.cpp — the quiescence generator: captures and promotions, or every evasion when
// in check. It trusts the pin and check record left by NoLegalMove for the same position.
#include "board/attacks.h"
#include "board/move_tables.h"
#include "board/movegen.h"
#include "board/movegen_detail.h"

void GeneratePawnCaptures(Square s, Move* area, uint8_t* count) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const bool promoting = OnSeventhRank(s, c);

    // 1. A promotion by push changes material, so it belongs here; other pushes do not.
    if (promoting && PushAllowed(s)) {
        const Square t = pawnPushes[c][s][0];
        if (board[t] == Empty) AppendPromotions(area, count, s, t, 0, Promotion);
    }
    // 2. Captures, towards the h-file first.
    for (int i = 0; i < 2; i++) {
        if (!PinAllows(s, pawnCaptureOffsets[c][i])) continue;
        const Square t = pawnCaptures[c][s][i];
        if (t == epSquare[gamePly]) {
            if (!EnPassantExposesKing(s))
                AppendMove(area, count, s, t, static_cast<PieceCode>(Pawn | o), 0,
                           EnPassant | Capture);
        } else if (IsPieceOf(board[t], o)) {
            if (promoting)
                AppendPromotions(area, count, s, t, board[t], Promotion | Capture);
            else
                AppendMove(area, count, s, t, board[t], 0, Capture);
        }
    }
}

namespace {

// Captures of one slider along the rays its pin allows.
void GenerateSliderCaptures(Square s, bool straight, Move* area, uint8_t* count) {
    const Colour o = Opponent(sideToMove);
    for (int i = 0; i < 4; i++) {
        const int step = rayDirections[straight ? 4 + i : i];
        if (!PinAllows(s, step)) continue;
        Square t;
        PieceCode p;
        const bool found = straight ? FirstPieceOnRay(StraightRaySlots, straightRays[s][i], &t, &p)
                                    : FirstPieceOnRay(DiagonalRaySlots, diagonalRays[s][i], &t, &p);
        if (found && IsPieceOf(p, o)) AppendMove(area, count, s, t, p, 0, Capture);
    }
}

// The king's captures of unprotected pieces, straight steps before diagonal ones.
void GenerateKingCaptures(Square k, Move* area, uint8_t* count) {
    const Colour c = sideToMove;
    const Colour o = Opponent(c);
    const int d0 = checkers[0].direction;
    const int d1 = checkers[1].direction;
    board[k] = Empty;
    for (int straight = 1; straight >= 0; straight--) {
        for (int i = 0; i < 4; i++) {
            const int step = rayDirections[straight ? 4 + i : i];
            const Square t = straight ? straightRays[k][i][0] : diagonalRays[k][i][0];
            if (t == 0 || !IsPieceOf(board[t], o)) continue;
            if (step == -d0 || step == -d1) continue;
            if (!IsAttacked(t, o)) AppendMove(area, count, k, t, board[t], 0, Capture);
        }
    }
    board[k] = static_cast<PieceCode>(King | c);
}

}  // namespace

void GenerateCaptures(Move** list, uint8_t* count) {
    // Built in place at the top of the move-list block when it has room, so no copy is needed.
    Move local[MoveListCapacity];
    Move* area = MoveListWorkArea();
    if (area == nullptr) area = local;
    uint8_t n = 0;
    const Colour c = sideToMove;
    const Colour o = Opponent(c);

    if (checkCount != 0) {
        // 2. Every evasion, quiet ones included, in the full generator's order.
        GenerateEvasions(area, &n);
    } else {
        // 3. Piece by piece in list order.
        for (int i = 0; i < pieceCount[c]; i++) {
            const Square s = pieceList[c][i].square;
            const PieceCode piece = pieceList[c][i].piece;
            if (piece & Pawn) {
                GeneratePawnCaptures(s, area, &n);
            } else if (piece & Knight) {
                if (pinDirection[s] != 0) continue;
                for (int j = 0; j < 8 && knightTargets[s][j] != 0; j++) {
                    const Square t = knightTargets[s][j];
                    if (IsPieceOf(board[t], o)) AppendMove(area, &n, s, t, board[t], 0, Capture);
                }
            } else if (piece & King) {
                GenerateKingCaptures(s, area, &n);
            } else {
                if (piece & DiagonalSliders) GenerateSliderCaptures(s, false, area, &n);
                if (piece & StraightSliders) GenerateSliderCaptures(s, true, area, &n);
            }
        }
    }

    // 4. No statistics here: they count the full generator only.
    *count = n;
    if (area == local)
        HandOverMoves(area, n, list);
    else if (n != 0)
        *list = ClaimWorkArea(n);
}
