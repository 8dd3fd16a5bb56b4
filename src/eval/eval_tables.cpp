// Material values, placement tables and the two per-colour sums of the static evaluation.
#include "eval/eval_tables.h"
#include "platform/console.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t BasePawnValue = 100;
constexpr int32_t BaseKnightValue = 325;
constexpr int32_t BaseBishopValue = 325;
constexpr int32_t BaseRookValue = 520;
constexpr int32_t BaseQueenValue = 900;
constexpr int32_t BaseKingValue = 3200;

} // namespace

int32_t pawnValue = BasePawnValue;
int32_t knightValue = BaseKnightValue;
int32_t bishopValue = BaseBishopValue;
int32_t rookValue = BaseRookValue;
int32_t queenValue = BaseQueenValue;
int32_t kingValue = BaseKingValue;


int16_t pawnEvalTable[2][SquareSlots];
int16_t knightEvalTable[2][SquareSlots];
int16_t bishopEvalTable[2][SquareSlots];
int16_t rookEvalTable[2][SquareSlots];
int16_t queenEvalTable[2][SquareSlots];
int16_t kingEvalTable[2][SquareSlots];

// The stored tables are laid out like the board: ten rows of 16 squares, the two border rows
// first, then rank 1 up to rank 8; column 0 and columns 9-15 of each row are border cells.
// Every table serves both colours as it stands; only the pawns' advance bonus, added in
// BuildEvalTables, depends on the colour. The king values are costs (BuildEvalTables negates
// them): the king is kept out of the centre.
// clang-format off
const int16_t pawnEvalInit[160] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 1
      0,   2,   3,   4,   6,   6,   4,   3,   2,   0,   0,   0,   0,   0,   0,   0,  // rank 2
      0,   0,   1,   5,   8,   8,   5,   1,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 3
      0,   0,   1,   6,  16,  12,   6,   1,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 4
      0,   1,   5,   7,  16,  12,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 5
      0,   5,   8,  10,  16,  12,   0,  16,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 6
      0,   5,   5,   5,   6,   6,  16,   5,  16,   0,   0,   0,   0,   0,   0,   0,  // rank 7
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 8
};

const int16_t knightEvalInit[160] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, -10,  -3,   1,   3,   3,   1,  -3, -10,   0,   0,   0,   0,   0,   0,   0,  // rank 1
      0,  -8,   1,   5,   5,   5,   5,   1,  -8,   0,   0,   0,   0,   0,   0,   0,  // rank 2
      0,  -8,   2,   5,   8,   8,   5,   2,  -8,   0,   0,   0,   0,   0,   0,   0,  // rank 3
      0,  -8,   4,   6,  10,  10,   6,   4,  -8,   0,   0,   0,   0,   0,   0,   0,  // rank 4
      0,  -8,   4,   7,   8,   8,   7,   4,  -8,   0,   0,   0,   0,   0,   0,   0,  // rank 5
      0, -10,   0,   3,   4,   4,   3,   0, -10,   0,   0,   0,   0,   0,   0,   0,  // rank 6
      0, -16, -10,  -8,  -8,  -8,  -8, -10, -16,   0,   0,   0,   0,   0,   0,   0,  // rank 7
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 8
};

const int16_t bishopEvalInit[160] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0,   8,  12,   8,   9,   9,   8,  12,   8,   0,   0,   0,   0,   0,   0,   0,  // rank 1
      0,  10,  10,  11,  11,  11,  11,  10,  10,   0,   0,   0,   0,   0,   0,   0,  // rank 2
      0,  11,  12,  13,  14,  14,  13,  12,  11,   0,   0,   0,   0,   0,   0,   0,  // rank 3
      0,  12,  13,  15,  17,  17,  15,  14,  12,   0,   0,   0,   0,   0,   0,   0,  // rank 4
      0,  13,  14,  16,  16,  16,  16,  14,  13,   0,   0,   0,   0,   0,   0,   0,  // rank 5
      0,  11,  14,  12,  12,  12,  12,  14,  11,   0,   0,   0,   0,   0,   0,   0,  // rank 6
      0,  13,  10,  10,  10,  10,  10,  10,  13,   0,   0,   0,   0,   0,   0,   0,  // rank 7
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 8
};

const int16_t rookEvalInit[160] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0,   0,   1,   2,   3,   3,   2,   1,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 1
      0,   0,   1,   2,   3,   3,   2,   1,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 2
      0,   0,   1,   2,   3,   3,   2,   1,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 3
      0,   0,   1,   2,   3,   3,   2,   1,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 4
      0,   7,   8,   9,  10,  10,   9,   8,   7,   0,   0,   0,   0,   0,   0,   0,  // rank 5
      0,  10,  11,  12,  13,  13,  12,  11,  10,   0,   0,   0,   0,   0,   0,   0,  // rank 6
      0,  10,  11,  12,  13,  13,  12,  11,  10,   0,   0,   0,   0,   0,   0,   0,  // rank 7
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 8
};

const int16_t queenEvalInit[160] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0,   6,   7,   7,   6,   5,   4,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 1
      0,   7,   8,   8,   7,   6,   5,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 2
      0,   8,   9,   9,   8,   7,   6,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 3
      0,  10,  11,  11,  10,   9,   8,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 4
      0,  12,  13,  13,  12,  11,  10,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 5
      0,  11,  12,  12,  11,  10,   8,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 6
      0,   7,   8,   8,   7,   6,   5,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 7
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 8
};

const int16_t kingEvalInit[160] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0,   0,  10,  20,  40,  40,  20,  10,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 1
      0,  10,  30,  50,  70,  70,  50,  30,  10,   0,   0,   0,   0,   0,   0,   0,  // rank 2
      0,  20,  50,  80, 110, 110,  80,  50,  20,   0,   0,   0,   0,   0,   0,   0,  // rank 3
      0,  40,  70, 110, 160, 160, 110,  70,  40,   0,   0,   0,   0,   0,   0,   0,  // rank 4
      0,  40,  70, 110, 160, 160, 110,  70,  40,   0,   0,   0,   0,   0,   0,   0,  // rank 5
      0,  20,  50,  80, 110, 110,  80,  50,  20,   0,   0,   0,   0,   0,   0,   0,  // rank 6
      0,  10,  30,  50,  70,  70,  50,  30,  10,   0,   0,   0,   0,   0,   0,   0,  // rank 7
      0,   0,  10,  20,  40,  40,  20,  10,   0,   0,   0,   0,   0,   0,   0,   0,  // rank 8
};
// clang-format on

// Until the first InitEngine scales it, the king table holds the stored values as they are.
int16_t kingEvalScaled[SquareSlots];
[[maybe_unused]] static const bool kingEvalScaledPrimed = [] {
    memcpy(kingEvalScaled, kingEvalInit, sizeof kingEvalScaled);
    return true;
}();

// Handed out for a code without a kind bit: the caller reads a placement of 0 and nothing
// outside the tables. Nobody writes through it.
static int16_t noPlacement[SquareSlots];

int16_t* GetEvalTable(PieceCode piece, Colour colour) {
    if (piece & Pawn) return pawnEvalTable[colour];
    if (piece & Knight) return knightEvalTable[colour];
    if (piece & Bishop) return bishopEvalTable[colour];
    if (piece & Rook) return rookEvalTable[colour];
    if (piece & Queen) return queenEvalTable[colour];
    if (piece & King) return kingEvalTable[colour];
    ConsolePrintf("ERROR: wrong piece %d in GetEvalTable\n", piece);
    memset(noPlacement, 0, sizeof noPlacement);
    return noPlacement;
}

void BuildEvalTables() {
    // 1. Border entries stay 0.
    memset(pawnEvalTable, 0, sizeof pawnEvalTable);
    memset(knightEvalTable, 0, sizeof knightEvalTable);
    memset(bishopEvalTable, 0, sizeof bishopEvalTable);
    memset(rookEvalTable, 0, sizeof rookEvalTable);
    memset(queenEvalTable, 0, sizeof queenEvalTable);
    memset(kingEvalTable, 0, sizeof kingEvalTable);

    // 2. Every playing square, both colours.
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square s = MakeSquare(file, rank);
            // A pawn earns 6 for every rank it stands from its own back rank: advancing is
            // progress towards promotion.
            pawnEvalTable[White][s] = static_cast<int16_t>(pawnEvalInit[s] + 6 * rank);
            pawnEvalTable[Black][s] = static_cast<int16_t>(pawnEvalInit[s] + 6 * (9 - rank));
            for (Colour c = Black; c <= White; ++c) {
                knightEvalTable[c][s] = knightEvalInit[s];
                bishopEvalTable[c][s] = bishopEvalInit[s];
                rookEvalTable[c][s] = rookEvalInit[s];
                queenEvalTable[c][s] = queenEvalInit[s];
                kingEvalTable[c][s] = static_cast<int16_t>(-kingEvalScaled[s]);
            }
        }
    }

    // 3. The sums follow the new tables.
    ComputePlacementSums();
}

// Sum of the colour's placement values in list order, wrapping in 16 bits.
static int16_t PlacementOf(Colour colour) {
    int16_t sum = 0;
    for (int i = 0; i < pieceCount[colour]; ++i) {
        const PieceEntry& entry = pieceList[colour][i];
        sum = static_cast<int16_t>(sum + GetEvalTable(entry.piece, colour)[entry.square]);
    }
    return sum;
}

void ComputePlacementSums() {
    placementSum[White] = PlacementOf(White);
    ConsoleWrite("\n");
    placementSum[Black] = PlacementOf(Black);
}

void ResetPieceValues() {
    pawnValue = BasePawnValue;
    knightValue = BaseKnightValue;
    bishopValue = BaseBishopValue;
    rookValue = BaseRookValue;
    queenValue = BaseQueenValue;
    kingValue = BaseKingValue;
}

void SetPieceValues() {
    memset(pieceValue.All(), 0, sizeof pieceValue.All());
    pieceValue[Pawn] = pieceValue[Pawn | White] = static_cast<uint16_t>(pawnValue);
    pieceValue[Knight] = pieceValue[Knight | White] = static_cast<uint16_t>(knightValue);
    pieceValue[Bishop] = pieceValue[Bishop | White] = static_cast<uint16_t>(bishopValue);
    pieceValue[Rook] = pieceValue[Rook | White] = static_cast<uint16_t>(rookValue);
    pieceValue[Queen] = pieceValue[Queen | White] = static_cast<uint16_t>(queenValue);
    pieceValue[King] = pieceValue[King | White] = static_cast<uint16_t>(kingValue);
}
