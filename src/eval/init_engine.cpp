// A new game from scratch: keys, board, move tables, lookup tables, start position, king table.
#include "eval/init_engine.h"

#include <cstring>

#include "board/move_tables.h"
#include "eval/eval_tables.h"
#include "eval/setup.h"
#include "position/hash_keys.h"
#include "tables/lines.h"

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

void InitEngine() {
    // 1.-2. The keys, read from random.tab or drawn afresh, and their self-check.
    InitHashKeys();
    CheckHashKeys();

    // 3.-4. An empty board (one empty line from the placement recount), then its geometry.
    ClearBoard();
    BuildMoveTables();

    // 5. Every piece letter in a move text is a blank; '#' marks a code that is no piece.
    memset(pieceLetter, '#', sizeof pieceLetter);
    for (PieceCode code : pieceCodes) pieceLetter[code] = ' ';

    // 6. Piece values before the set-up, which counts them into materialSum.
    SetPieceValues();

    // 7. Nothing of an earlier game is still allocated.
    nrPathMoves = 0;
    nrMoveLists = 0;

    // 8. The start position; may fire the endgame switch and change the piece values.
    SetStartPosition();

    // 9. Promotion piece <-> 2-bit code of a packed table move.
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

    // 10. Playing square <-> 6-bit index, file-major.
    memset(squareIndex, 0, sizeof squareIndex);
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const int index = (file - 1) * 8 + (rank - 1);
            squareIndex[MakeSquare(file, rank)] = static_cast<uint8_t>(index);
            indexSquare[index] = MakeSquare(file, rank);
        }
    }

    // 11. Move kind <-> 3-bit code.
    memset(kindToCode, 0, sizeof kindToCode);
    for (uint8_t code = 0; code < 8; ++code) {
        kindToCode[moveKinds[code]] = code;
        codeToKind[code] = moveKinds[code];
    }

    // 12. The king's placement costs shrink as the pawn gains value: with pawns worth 100 the
    // stored values count a tenth, after the endgame switch (pawn 180) a fifth.
    const int divisor = 1000 / pieceValue[Pawn | White];
    for (int s = 0; s < SquareSlots; ++s) {
        kingEvalScaled[s] = static_cast<int16_t>(kingEvalInit[s] / divisor);
    }
}
