// A new game from scratch: keys, board, move tables, lookup tables, start position, king table.
#include "position/init_engine.h"

#include "board/codes.h"
#include "board/move_tables.h"
#include "eval/eval_tables.h"
#include "position/hash_keys.h"
#include "position/setup.h"

void InitEngine() {
    // 1.-2. The keys, read from random.tab or drawn afresh, and their self-check.
    InitHashKeys();
    CheckHashKeys();

    // 3.-4. An empty board (one empty line from the placement recount), then its geometry.
    ClearBoard();
    BuildMoveTables();

    // 5.
    BuildPieceLetters();

    // 6. Piece values before the set-up, which counts them into materialSum.
    SetPieceValues();

    // 7. Nothing of an earlier game is still allocated (the search lines are the new game's
    // business one level up, see NewGame).
    nrMoveLists = 0;

    // 8. The start position; may fire the endgame switch and change the piece values.
    SetStartPosition();

    // 9.-11. The codes of a packed table move.
    BuildPackingTables();

    // 12. The king's placement costs shrink as the pawn gains value: with pawns worth 100 the
    // stored values count a tenth, after the endgame switch (pawn 180) a fifth.
    const int divisor = 1000 / pieceValue[Pawn | White];
    for (int s = 0; s < SquareSlots; ++s) {
        kingEvalScaled[s] = static_cast<int16_t>(kingEvalInit[s] / divisor);
    }
}
