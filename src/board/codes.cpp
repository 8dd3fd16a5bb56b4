// board/codes.cpp — built once per new game, before anything formats or packs a move.
#include "board/codes.h"

#include <cstring>

char pieceLetter[256];
uint8_t promotionToCode[128];
uint8_t codeToPromotion[4];
uint8_t squareIndex[SquareSlots];
Square indexSquare[64];
uint8_t kindToCode[64];
uint8_t codeToKind[8];

// The twelve codes of real pieces, both colours.
static const PieceCode pieceCodes[12] = {
    Pawn, Pawn | White, Knight, Knight | White, Bishop, Bishop | White,
    Rook, Rook | White, Queen,  Queen | White,  King,   King | White,
};

// The eight move kinds the generators produce; their position here is their 3-bit code in the
// transposition table.
static const uint8_t moveKinds[8] = {
    0,       DoublePush, CastleKingSide,      CastleQueenSide, EnPassant | Capture,
    Capture, Promotion,  Promotion | Capture,
};

void BuildPieceLetters() {
    memset(pieceLetter, '#', sizeof pieceLetter);
    for (PieceCode code : pieceCodes) pieceLetter[code] = ' ';
}

void BuildPackingTables() {
    // Promotion piece <-> 2-bit code.
    for (int code = 0; code < 128; ++code) {
        if (code & Knight)
            promotionToCode[code] = 0;
        else if (code & Bishop)
            promotionToCode[code] = 1;
        else if (code & Rook)
            promotionToCode[code] = 2;
        else if (code & Queen)
            promotionToCode[code] = 3;
        else
            promotionToCode[code] = 0;
    }
    codeToPromotion[0] = Knight;
    codeToPromotion[1] = Bishop;
    codeToPromotion[2] = Rook;
    codeToPromotion[3] = Queen;

    // Playing square <-> 6-bit index, file-major.
    memset(squareIndex, 0, sizeof squareIndex);
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const int index = (file - 1) * 8 + (rank - 1);
            squareIndex[MakeSquare(file, rank)] = static_cast<uint8_t>(index);
            indexSquare[index] = MakeSquare(file, rank);
        }
    }

    // Move kind <-> 3-bit code.
    memset(kindToCode, 0, sizeof kindToCode);
    for (uint8_t code = 0; code < 8; ++code) {
        kindToCode[moveKinds[code]] = code;
        codeToKind[code] = moveKinds[code];
    }
}
