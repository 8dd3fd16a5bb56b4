// Material values, the stored and built placement tables, GetEvalTable and the placement sums.
#include <gtest/gtest.h>

#include <string>

#include "eval/eval_tables.h"
#include "position/init_engine.h"
#include "position/setup.h"
#include "support/test_support.h"

namespace {

// The letter gives the file and the digit the rank, both counted from 1, so "e4" becomes
// MakeSquare(5, 4). Nothing is checked: the name has to be a lower-case letter a to h and a digit
// 1 to 8.
Square Sq(const char* name) {
    return MakeSquare(name[0] - 'a' + 1, name[1] - '0');
}

// Squares sit in rows of 16, with the rank in s / 16 - 1 and the file in the low four bits; 33 is
// a1 and 152 is h8. Both tests are needed: 41 lies in the range but has file 9, and 17 has file 1
// but lies below the first rank.
bool IsPlayingSquare(int s) {
    return s >= 33 && s <= 152 && (s & 15) >= 1 && (s & 15) <= 8;
}

// ---- Stored tables: the numbers, laid out as a board diagram (rank 8 first) -----------------

struct StoredTable {
    const char* name;
    // A pointer to the whole array, so an init table of another length would not compile here.
    const int16_t (*stored)[160];
    int16_t diagram[8][8];
};

// clang-format off
const StoredTable storedTables[] = {
    {"pawn", &pawnEvalInit, {
        {   0,    0,    0,    0,    0,    0,    0,    0},  // rank 8
        {   5,    5,    5,    6,    6,   16,    5,   16},  // rank 7
        {   5,    8,   10,   16,   12,    0,   16,    0},  // rank 6
        {   1,    5,    7,   16,   12,    0,    0,    0},  // rank 5
        {   0,    1,    6,   16,   12,    6,    1,    0},  // rank 4
        {   0,    1,    5,    8,    8,    5,    1,    0},  // rank 3
        {   2,    3,    4,    6,    6,    4,    3,    2},  // rank 2
        {   0,    0,    0,    0,    0,    0,    0,    0},  // rank 1
    }},
    {"knight", &knightEvalInit, {
        {   0,    0,    0,    0,    0,    0,    0,    0},  // rank 8
        { -16,  -10,   -8,   -8,   -8,   -8,  -10,  -16},  // rank 7
        { -10,    0,    3,    4,    4,    3,    0,  -10},  // rank 6
        {  -8,    4,    7,    8,    8,    7,    4,   -8},  // rank 5
        {  -8,    4,    6,   10,   10,    6,    4,   -8},  // rank 4
        {  -8,    2,    5,    8,    8,    5,    2,   -8},  // rank 3
        {  -8,    1,    5,    5,    5,    5,    1,   -8},  // rank 2
        { -10,   -3,    1,    3,    3,    1,   -3,  -10},  // rank 1
    }},
    {"bishop", &bishopEvalInit, {
        {   0,    0,    0,    0,    0,    0,    0,    0},  // rank 8
        {  13,   10,   10,   10,   10,   10,   10,   13},  // rank 7
        {  11,   14,   12,   12,   12,   12,   14,   11},  // rank 6
        {  13,   14,   16,   16,   16,   16,   14,   13},  // rank 5
        {  12,   13,   15,   17,   17,   15,   14,   12},  // rank 4
        {  11,   12,   13,   14,   14,   13,   12,   11},  // rank 3
        {  10,   10,   11,   11,   11,   11,   10,   10},  // rank 2
        {   8,   12,    8,    9,    9,    8,   12,    8},  // rank 1
    }},
    {"rook", &rookEvalInit, {
        {   0,    0,    0,    0,    0,    0,    0,    0},  // rank 8
        {  10,   11,   12,   13,   13,   12,   11,   10},  // rank 7
        {  10,   11,   12,   13,   13,   12,   11,   10},  // rank 6
        {   7,    8,    9,   10,   10,    9,    8,    7},  // rank 5
        {   0,    1,    2,    3,    3,    2,    1,    0},  // rank 4
        {   0,    1,    2,    3,    3,    2,    1,    0},  // rank 3
        {   0,    1,    2,    3,    3,    2,    1,    0},  // rank 2
        {   0,    1,    2,    3,    3,    2,    1,    0},  // rank 1
    }},
    {"queen", &queenEvalInit, {
        {   0,    0,    0,    0,    0,    0,    0,    0},  // rank 8
        {   7,    8,    8,    7,    6,    5,    0,    0},  // rank 7
        {  11,   12,   12,   11,   10,    8,    0,    0},  // rank 6
        {  12,   13,   13,   12,   11,   10,    0,    0},  // rank 5
        {  10,   11,   11,   10,    9,    8,    0,    0},  // rank 4
        {   8,    9,    9,    8,    7,    6,    0,    0},  // rank 3
        {   7,    8,    8,    7,    6,    5,    0,    0},  // rank 2
        {   6,    7,    7,    6,    5,    4,    0,    0},  // rank 1
    }},
    {"king", &kingEvalInit, {
        {   0,   10,   20,   40,   40,   20,   10,    0},  // rank 8
        {  10,   30,   50,   70,   70,   50,   30,   10},  // rank 7
        {  20,   50,   80,  110,  110,   80,   50,   20},  // rank 6
        {  40,   70,  110,  160,  160,  110,   70,   40},  // rank 5
        {  40,   70,  110,  160,  160,  110,   70,   40},  // rank 4
        {  20,   50,   80,  110,  110,   80,   50,   20},  // rank 3
        {  10,   30,   50,   70,   70,   50,   30,   10},  // rank 2
        {   0,   10,   20,   40,   40,   20,   10,    0},  // rank 1
    }},
};
// clang-format on

class StoredTables : public ::testing::TestWithParam<StoredTable> {};

// Reads the stored tables and not the built ones, so it needs no engine set-up. Going through all
// 160 indexes finds a stray number in the border as well as a wrong one on the board.
TEST_P(StoredTables, HoldTheDiagramOnThePlayingSquaresAndZeroElsewhere) {
    const StoredTable& t = GetParam();
    for (int s = 0; s < 160; ++s) {
        if (!IsPlayingSquare(s)) {
            EXPECT_EQ((*t.stored)[s], 0) << "border index " << s;
            continue;
        }
        // Row 0 of the diagram is rank 8, hence 8 - rank. For s = 85 the file is 5 and the rank 4,
        // so the entry compared is diagram[4][4], which is 12 for the pawn.
        const int file = s % 16, rank = s / 16 - 1;
        EXPECT_EQ((*t.stored)[s], t.diagram[8 - rank][file - 1]) << char('a' + file - 1) << rank;
    }
}

INSTANTIATE_TEST_SUITE_P(Init, StoredTables, ::testing::ValuesIn(storedTables),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- Built tables --------------------------------------------------------------------------

class BuiltTables : public ::testing::Test {
  protected:
    // Runs before each test of the fixture, so table entries changed by one test do not reach the
    // next. Building has to write one newline and nothing else.
    void SetUp() override {
        SetUpEngine();
        EXPECT_EQ(CaptureOutput(BuildEvalTables), "\n");
    }
};

struct PlacementCase {
    const char* name;
    PieceCode piece;
    const char* square;
    int16_t value;
};

// The pawn's rank count is the rank itself for White and 9 minus the rank for Black: e4 and e5
// both count 4 and earn 24, and Black on f2 counts 7 and earns 42. The stored part is read at the
// real square for both colours, so Black's f2 takes the 4 of rank 2.
const PlacementCase placementCases[] = {
    // A pawn earns 6 per rank from its own back rank on top of the shared stored value.
    {"WhitePawnE4", Pawn | White, "e4", 12 + 24},
    {"BlackPawnE5", Pawn, "e5", 12 + 24},
    {"WhitePawnF7", Pawn | White, "f7", 16 + 42},
    {"BlackPawnF2", Pawn, "f2", 4 + 42},
    {"BlackPawnA7", Pawn, "a7", 5 + 12},
    // King values are costs, a tenth of the stored numbers while a pawn is worth 100.
    {"WhiteKingD4", King | White, "d4", -16},
    {"BlackKingD4", King, "d4", -16},
    {"WhiteKingE1", King | White, "e1", -4},
    {"WhiteKingA1", King | White, "a1", 0},
    {"BlackKingH8", King, "h8", 0},
    // The other kinds take the stored value as it is, for both colours.
    {"WhiteKnightA7", Knight | White, "a7", -16},
    {"BlackKnightG1", Knight, "g1", -3},
    {"BlackBishopB1", Bishop, "b1", 12},
    {"WhiteRookD7", Rook | White, "d7", 13},
    {"BlackQueenA5", Queen, "a5", 12},
};

// The parameter comes through WithParamInterface because BuiltTables is already a testing::Test;
// TestWithParam would bring in a second Test base.
class Placement : public BuiltTables, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, ValueOfThePieceOnItsSquare) {
    const PlacementCase& c = GetParam();
    // The White bit of the code doubles as the colour index, 1 for White and 0 for Black, so one
    // field picks both table and row.
    EXPECT_EQ(GetEvalTable(c.piece, c.piece & White)[Sq(c.square)], c.value);
}

INSTANTIATE_TEST_SUITE_P(Squares, Placement, ::testing::ValuesIn(placementCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(BuiltTables, QueensEarnNothingOnTheGAndHFilesNorOnTheEighthRank) {
    for (Colour c : {Black, White}) {
        for (int i = 1; i <= 8; ++i) {
            EXPECT_EQ(queenEvalTable[c][MakeSquare(7, i)], 0);
            EXPECT_EQ(queenEvalTable[c][MakeSquare(8, i)], 0);
            EXPECT_EQ(queenEvalTable[c][MakeSquare(i, 8)], 0);
        }
    }
}

TEST_F(BuiltTables, BorderEntriesAreZero) {
    int16_t(*const tables[6])[SquareSlots] = {pawnEvalTable, knightEvalTable, bishopEvalTable,
                                              rookEvalTable, queenEvalTable,  kingEvalTable};
    // The pawn's rank bonus and the king's negated cost belong on playing squares alone; a bonus
    // added along a full row of 16 would show up here.
    for (auto* table : tables) {
        for (Colour c : {Black, White}) {
            for (int s = 0; s < SquareSlots; ++s) {
                if (!IsPlayingSquare(s)) {
                    EXPECT_EQ(table[c][s], 0) << s;
                }
            }
        }
    }
}

// The stored tables are not mirrored for Black: its back rank stands on rank 8, where every
// stored table but the king's holds 0.
TEST_F(BuiltTables, StartPositionSums) {
    // White: knights -3 -3, bishops 8 8, rooks 0 0, queen 6, king -4, pawns 30 + 8 * 12.
    EXPECT_EQ(placementSum[White], 138);
    // Black: king -4, pawns 64 + 8 * 12.
    EXPECT_EQ(placementSum[Black], 156);
}

// The two planted pawns and the king's -4 make 59996, which wraps to 59996 - 65536 = -5540 in
// placementSum. Black has just its king, so its -4 shows that the other colour's sum is untouched.
TEST_F(BuiltTables, SumsWrapInSixteenBits) {
    ASSERT_NO_FATAL_FAILURE(SetUpEngine("4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1"));
    // The tables have to be built before the two entries are planted, or building would overwrite
    // the 30000s that ComputePlacementSums is meant to read.
    CaptureOutput(BuildEvalTables);
    pawnEvalTable[White][Sq("d2")] = 30000;
    pawnEvalTable[White][Sq("e2")] = 30000;
    EXPECT_EQ(CaptureOutput(ComputePlacementSums), "\n");
    EXPECT_EQ(placementSum[White], static_cast<int16_t>(30000 + 30000 - 4));
    EXPECT_EQ(placementSum[Black], -4);
}

TEST_F(BuiltTables, EmptyBoardSumsToZeroAndStillWritesItsLine) {
    CaptureOutput(ClearBoard);
    // Starting from 99 proves that ComputePlacementSums writes the zeros itself, even with no
    // piece to add.
    placementSum[White] = placementSum[Black] = 99;
    EXPECT_EQ(CaptureOutput(ComputePlacementSums), "\n");
    EXPECT_EQ(placementSum[White], 0);
    EXPECT_EQ(placementSum[Black], 0);
}

// ---- GetEvalTable --------------------------------------------------------------------------

struct EvalLookupCase {
    const char* name;
    PieceCode piece;
    int16_t (*table)[SquareSlots];
};

// Each kind appears with and without the White bit, which must not change the table chosen. With
// two kind bits the lower one decides: Knight | Queen is 4 + 32 and gives the knight table.
const EvalLookupCase evalLookupCases[] = {
    {"Pawn", Pawn, pawnEvalTable},
    {"WhitePawn", Pawn | White, pawnEvalTable},
    {"Knight", Knight, knightEvalTable},
    {"WhiteKnight", Knight | White, knightEvalTable},
    {"Bishop", Bishop, bishopEvalTable},
    {"WhiteBishop", Bishop | White, bishopEvalTable},
    {"Rook", Rook, rookEvalTable},
    {"WhiteRook", Rook | White, rookEvalTable},
    {"Queen", Queen, queenEvalTable},
    {"WhiteQueen", Queen | White, queenEvalTable},
    {"King", King, kingEvalTable},
    {"WhiteKing", King | White, kingEvalTable},
    {"FirstKindBitWins", Knight | Queen, knightEvalTable},
};

class EvalLookup : public ::testing::TestWithParam<EvalLookupCase> {};

// Both colours are tried with each code, even against its own White bit: a white pawn code asked
// for with Black must give the Black row. Comparing addresses shows that the caller gets the table
// itself and not a copy.
TEST_P(EvalLookup, ChoosesTheKindsRowForEachColour) {
    for (Colour colour : {Black, White}) {
        int16_t* row = nullptr;
        EXPECT_EQ(CaptureOutput([&] { row = GetEvalTable(GetParam().piece, colour); }), "");
        EXPECT_EQ(row, GetParam().table[colour]);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, EvalLookup, ::testing::ValuesIn(evalLookupCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A code with no kind bit gives a printed line and a row of zeros instead of null, so the result
// can still be indexed with any square. Code 1, for instance, is reported as "wrong piece 1".
TEST(EvalLookup, CodeWithoutKindBitReportsAndGivesZeros) {
    for (PieceCode code : {PieceCode(0), PieceCode(1), OffBoard}) {
        int16_t* row = nullptr;
        const std::string out = CaptureOutput([&] { row = GetEvalTable(code, Black); });
        EXPECT_EQ(out, "ERROR: wrong piece " + std::to_string(code) + " in GetEvalTable\n");
        ASSERT_NE(row, nullptr);
        for (int s = 0; s < SquareSlots; ++s) EXPECT_EQ(row[s], 0);
    }
}

// ---- pieceValue ----------------------------------------------------------------------------

TEST(PieceValues, FollowTheBaseValuesForBothColoursAndZeroElsewhere) {
    // The base values are globals shared by the whole test process, so they are saved here and put
    // back by the same indexes at the end.
    const int32_t saved[6] = {pawnValue, knightValue, bishopValue,
                              rookValue, queenValue,  kingValue};
    pawnValue = 101, knightValue = 302, bishopValue = 303, rookValue = 504, queenValue = 905;
    kingValue = 3006;
    SetPieceValues();
    uint16_t expected[128] = {};
    // The even code of each pair is Black's and the odd one White's. The remaining slots must stay
    // 0, among them mixed codes such as 6, pawn plus knight.
    expected[2] = expected[3] = 101;
    expected[4] = expected[5] = 302;
    expected[8] = expected[9] = 303;
    expected[16] = expected[17] = 504;
    expected[32] = expected[33] = 905;
    expected[64] = expected[65] = 3006;
    // EXPECT lets the loop finish and the restoring lines run; an ASSERT would return here and
    // leave the changed values to later tests.
    for (int code = 0; code < 128; ++code) EXPECT_EQ(pieceValue[code], expected[code]) << code;

    pawnValue = saved[0], knightValue = saved[1], bishopValue = saved[2], rookValue = saved[3];
    queenValue = saved[4], kingValue = saved[5];
    // pieceValue is filled from the base values, so restoring those is not enough; the table has
    // to be computed again.
    SetPieceValues();
}

} // namespace
