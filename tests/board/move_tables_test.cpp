// Geometry of the mailbox and the precomputed move tables.
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "board/move_tables.h"
#include "board/test_moves.h"
#include "position/init_engine.h"
#include "support/test_support.h"

namespace {

// Checks the numbering of the bordered board and the lookup tables built on it. A square is 16 per
// rank plus its file, with a1 at 33 and h8 at 152, and 0 is never a playing square, so it can mark
// an unused slot. The fixture runs SetUpEngine before each test because the tables and the border
// are filled at run time. The tests compare hand-computed rows, recompute rays from their step,
// and build the tables twice to compare the bytes.
class MoveTables : public ::testing::Test {
  protected:
    void SetUp() override { SetUpEngine(); }
};

// The braces hold two pointers, so they select the vector's range constructor and copy `slots`
// entries. The count must stay within the table row being read.
std::vector<Square> Slots(const Square* table, int slots) { return {table, table + slots}; }

// The border is deep enough that no step from a playing square leaves the array or lands
// anywhere but on a playing square or a border cell.
TEST_F(MoveTables, EveryStepFromThePlayingSquaresStaysInsideTheArray) {
    for (int rank = 1; rank <= 8; rank++) {
        for (int file = 1; file <= 8; file++) {
            const int s = MakeSquare(file, rank);
            std::vector<int> steps(knightOffsets, knightOffsets + 8);
            steps.insert(steps.end(), rayDirections, rayDirections + 8);
            for (int step : steps) {
                const int t = s + step;
                ASSERT_GE(t, 0);
                // The bounds are asserted before `t` indexes the board. The extreme knight steps
                // are 33 down from a1, which gives 0, and 33 up from h8, which gives 185.
                ASSERT_LT(t, BoardCells);
                // The range alone is not enough, because border cells lie between the ranks: h1 +
                // 1 is 41, inside 33 to 152, but 41 & 15 is 9 and so off the board.
                const bool playing = t >= 33 && t <= 152 && (t & 15) >= 1 && (t & 15) <= 8;
                EXPECT_EQ(board[t] == OffBoard, !playing) << "step " << step << " from " << s;
            }
        }
    }
}

TEST_F(MoveTables, KnightTargetsArePackedInOffsetOrder) {
    // Steps that leave the board are skipped and the rest moved up, so the first 0 ends the list.
    // From a1, +33 gives 66 and +18 gives 51; the +31 between them would land on border cell 64.
    EXPECT_EQ(Slots(knightTargets[Sq("a1")], 8), (std::vector<Square>{66, 51, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slots(knightTargets[Sq("b1")], 8), (std::vector<Square>{67, 65, 52, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slots(knightTargets[Sq("h8")], 8), (std::vector<Square>{119, 134, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slots(knightTargets[Sq("e4")], 8),
              (std::vector<Square>{118, 116, 54, 52, 103, 71, 99, 67}));
}

TEST_F(MoveTables, RaysRunOutToTheEdgeAndEndWithZero) {
    EXPECT_EQ(Slots(diagonalRays[Sq("a1")][0], 8),
              (std::vector<Square>{50, 67, 84, 101, 118, 135, 152, 0}));
    for (int i = 1; i < 4; i++) EXPECT_EQ(diagonalRays[Sq("a1")][i][0], 0) << "ray " << i;
    EXPECT_EQ(Slots(straightRays[Sq("e4")][0], 5), (std::vector<Square>{101, 117, 133, 149, 0}));
    EXPECT_EQ(Slots(straightRays[Sq("e4")][1], 4), (std::vector<Square>{69, 53, 37, 0}));
    EXPECT_EQ(Slots(straightRays[Sq("e4")][2], 4), (std::vector<Square>{86, 87, 88, 0}));
    EXPECT_EQ(Slots(straightRays[Sq("e4")][3], 5), (std::vector<Square>{84, 83, 82, 81, 0}));

    // No ray holds more than seven squares, and every ray square lies one step further out.
    for (int s = 33; s <= 152; s++) {
        for (int i = 0; i < 4; i++) {
            for (int straight = 0; straight < 2; straight++) {
                const Square* ray = straight ? straightRays[s][i] : diagonalRays[s][i];
                // Diagonal steps fill the first four entries of rayDirections and straight ones
                // the last four, so straight ray 2 uses entry 6.
                const int step = rayDirections[straight ? 4 + i : i];
                int n = 0;
                // The bound ends the walk even if a ray had lost its closing zero; the length
                // check after the loop then reports it.
                while (n < 13 && ray[n] != 0) {
                    EXPECT_EQ(ray[n], s + (n + 1) * step);
                    n++;
                }
                EXPECT_LE(n, 7) << "square " << s;
            }
        }
    }
}

TEST_F(MoveTables, PawnPushesAndCaptures) {
    EXPECT_EQ(Slots(pawnPushes[White][Sq("e2")], 2), (std::vector<Square>{69, 85}));
    EXPECT_EQ(Slots(pawnPushes[White][Sq("e3")], 2), (std::vector<Square>{85, 0}));
    EXPECT_EQ(Slots(pawnPushes[Black][Sq("e7")], 2), (std::vector<Square>{117, 101}));
    EXPECT_EQ(Slots(pawnPushes[Black][Sq("e6")], 2), (std::vector<Square>{101, 0}));
    EXPECT_EQ(Slots(pawnCaptures[White][Sq("a2")], 2), (std::vector<Square>{66, 0}));
    // Capture slots are fixed, not packed: slot 0 is towards the h-file, slot 1 towards the
    // a-file. For a pawn on h2 slot 0 is empty while slot 1 holds g3 (71), so a reader must test
    // both slots and not stop at the first 0.
    EXPECT_EQ(Slots(pawnCaptures[White][Sq("h2")], 2), (std::vector<Square>{0, 71}));
    EXPECT_EQ(Slots(pawnCaptures[Black][Sq("a7")], 2), (std::vector<Square>{114, 0}));
    EXPECT_EQ(Slots(pawnCaptures[Black][Sq("h7")], 2), (std::vector<Square>{0, 119}));
    EXPECT_EQ(Slots(pawnCaptures[White][Sq("e4")], 2), (std::vector<Square>{Sq("f5"), Sq("d5")}));
    EXPECT_EQ(Slots(pawnCaptures[Black][Sq("e5")], 2), (std::vector<Square>{Sq("f4"), Sq("d4")}));
}

// The tables depend on the geometry only: a second new game builds them identically.
std::vector<uint8_t> TableBytes() {
    std::vector<uint8_t> bytes;
    // The sizes come from sizeof on the arrays themselves, so unused slots are compared too. A
    // table turned into a pointer would still compile here but contribute just the pointer's
    // bytes.
    auto add = [&bytes](const void* table, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(table);
        bytes.insert(bytes.end(), p, p + size);
    };
    add(knightTargets, sizeof knightTargets);
    add(diagonalRays, sizeof diagonalRays);
    add(straightRays, sizeof straightRays);
    add(pawnPushes, sizeof pawnPushes);
    add(pawnCaptures, sizeof pawnCaptures);
    return bytes;
}

TEST_F(MoveTables, RebuildingChangesNothing) {
    const std::vector<uint8_t> before = TableBytes();
    // The second build runs over tables that are already filled, so a builder that appended to old
    // entries or left some behind would show up here.
    SetUpEngine();
    EXPECT_EQ(before, TableBytes());
}

}  // namespace
