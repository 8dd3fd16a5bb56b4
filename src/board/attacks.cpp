// board/attacks.cpp — attack test, pins and checkers, all as walks along the move tables.
#include "board/attacks.h"

#include "board/move_tables.h"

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

uint8_t IsAttacked(Square s, Colour colour) {
    const Colour c = colour == White ? White : Black;
    Square e;
    PieceCode p;

    // 1. Sliders first: they are the attackers most often present at a distance.
    for (int i = 0; i < 4; i++) {
        if (FirstPieceOnRay(DiagonalRaySlots, diagonalRays[s][i], &e, &p) && IsPieceOf(p, c) &&
            (p & DiagonalSliders))
            return 1;
        if (FirstPieceOnRay(StraightRaySlots, straightRays[s][i], &e, &p) && IsPieceOf(p, c) &&
            (p & StraightSliders))
            return 1;
    }
    // 2. Knights.
    for (int i = 0; i < 8 && knightTargets[s][i] != 0; i++)
        if (board[knightTargets[s][i]] == (Knight | c)) return 1;
    // 3. The king on one of the eight neighbours.
    for (int i = 0; i < 4; i++) {
        const Square d = diagonalRays[s][i][0];
        const Square t = straightRays[s][i][0];
        if (d != 0 && board[d] == (King | c)) return 1;
        if (t != 0 && board[t] == (King | c)) return 1;
    }
    // 4. Pawns: the squares a pawn of the other colour on s would attack are the ones a pawn of
    //    colour c attacks s from.
    const Colour other = c == White ? Black : White;
    for (int k = 0; k < 2; k++) {
        const Square from = pawnCaptures[other][s][k];
        if (from != 0 && board[from] == (Pawn | c)) return 1;
    }
    return 0;
}

void FindPinsAndChecks() {
    const Colour a = sideToMove;
    const Colour enemy = a == White ? Black : White;
    const Square k = kingSquare[a];
    uint8_t n = 0;

    auto record = [&n](Square square, int16_t direction) {
        if (n < 2) {
            checkers[n].square = square;
            checkers[n].direction = direction;
        }
        n++;
    };

    // 1.
    checkers[0].direction = 0;
    checkers[1].direction = 0;
    for (int i = 0; i < pieceCount[a]; i++) pinDirection[pieceList[a][i].square] = 0;

    // 2. Rays from the king, diagonal and straight interleaved: the first piece met is either an
    //    enemy slider giving check, or an own piece that is pinned if an enemy slider of the
    //    ray's kind stands right behind it.
    for (int i = 0; i < 4; i++) {
        for (int straight = 0; straight < 2; straight++) {
            const int16_t d = rayDirections[straight ? 4 + i : i];
            const PieceCode kinds = straight ? StraightSliders : DiagonalSliders;
            const int limit = straight ? StraightRaySlots : DiagonalRaySlots;
            const Square* ray = straight ? straightRays[k][i] : diagonalRays[k][i];
            Square e;
            PieceCode p;
            if (!FirstPieceOnRay(limit, ray, &e, &p)) continue;
            if (IsPieceOf(p, a)) {
                const Square* beyond = straight ? straightRays[e][i] : diagonalRays[e][i];
                Square e2;
                PieceCode p2;
                if (FirstPieceOnRay(limit, beyond, &e2, &p2) && IsPieceOf(p2, enemy) && (p2 & kinds))
                    pinDirection[e] = d;
            } else if (IsPieceOf(p, enemy) && (p & kinds)) {
                record(e, d);
            }
        }
    }
    // 3. Knights.
    for (int i = 0; i < 8 && knightTargets[k][i] != 0; i++)
        if (board[knightTargets[k][i]] == (Knight | enemy)) record(knightTargets[k][i], 0);
    // 4. Pawns: our own pawn's capture squares from k are where an enemy pawn checks from.
    for (int i = 0; i < 2; i++) {
        const Square from = pawnCaptures[a][k][i];
        if (from != 0 && board[from] == (Pawn | enemy)) record(from, 0);
    }
    // 5.
    checkCount = n;
}
