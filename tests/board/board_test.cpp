// The start position's lists, the move-list accounting and fatal ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "board/attacks.h"
#include "board/board.h"
#include "board/movegen.h"
#include "board/test_moves.h"
#include "eval/eval_tables.h"
#include "position/setup.h"
#include "position/make_move.h"
#include "search/ordering.h"
#include "support/test_support.h"

namespace {

TEST(StartPosition, PieceListsFollowTheSetUpOrder) {
    SetUpEngine();
    EXPECT_EQ(pieceCount[White], 16);
    EXPECT_EQ(pieceCount[Black], 16);
    EXPECT_EQ(kingSquare[White], 37);
    EXPECT_EQ(kingSquare[Black], 149);
    EXPECT_EQ(pieceIndex[Sq("a1")], 4);
    EXPECT_EQ(pieceIndex[Sq("e8")], 7);
    EXPECT_EQ(pieceIndex[Sq("h7")], 15);
    EXPECT_EQ(castlingRights[0], 15);
    EXPECT_EQ(epSquare[0], NoEpSquare);
}

TEST(MoveLists, AllocationIsCountedAndReleased) {
    SetUpEngine();
    const uint16_t before = nrMoveLists;
    Move* a = AllocateMoveList(1);
    Move* b = AllocateMoveList(218);
    EXPECT_EQ(nrMoveLists, before + 2);
    b[217] = Move{33, 34, 0, 0, 0};  // the whole block is usable
    FreeMoveList(a);
    FreeMoveList(b);
    EXPECT_EQ(nrMoveLists, before);
}

// Lists are freed in any order: a list freed below the top keeps its room until the lists above
// it are gone, then all of it comes back at once; a block too full for a list hands out heap
// lists, and every list keeps its moves whatever is freed around it.
TEST(MoveLists, FreedInAnyOrderTheRoomComesBack) {
    SetUpEngine();
    const uint16_t before = nrMoveLists;
    Move* a = AllocateMoveList(10);
    Move* b = AllocateMoveList(20);
    Move* c = AllocateMoveList(30);
    EXPECT_EQ(b, a + 10);
    EXPECT_EQ(c, b + 20);
    a[9] = Move{33, 34, 0, 0, 0};
    FreeMoveList(b);  // below the top: marked, its room still taken
    Move* d = AllocateMoveList(5);
    EXPECT_EQ(d, c + 30);
    FreeMoveList(d);
    FreeMoveList(c);  // the top, and with it b's room
    Move* e = AllocateMoveList(1);
    EXPECT_EQ(e, a + 10);
    FreeMoveList(e);
    EXPECT_TRUE(SameMove(a[9], Move{33, 34, 0, 0, 0}));

    // Past the block's end the lists come from the general heap, and freeing them in any order
    // leaves the block as it was.
    std::vector<Move*> lists;
    for (int i = 0; i < 200; ++i) {
        lists.push_back(AllocateMoveList(255));
        lists.back()[254] = Move{static_cast<Square>(i), 0, 0, 0, 0};
    }
    for (size_t i = 0; i < lists.size(); i += 2) FreeMoveList(lists[i]);
    for (size_t i = 1; i < lists.size(); i += 2) {
        EXPECT_EQ(lists[i][254].from, i);
        FreeMoveList(lists[i]);
    }
    Move* f = AllocateMoveList(1);
    EXPECT_EQ(f, a + 10);
    FreeMoveList(f);
    FreeMoveList(a);
    EXPECT_EQ(nrMoveLists, before);
    Move* g = AllocateMoveList(1);
    EXPECT_EQ(g, a);
    FreeMoveList(g);
}

// Two moves that differ only in the promotion piece are different moves.
TEST(MoveLists, SameMoveComparesAllFiveFields) {
    const Move queen{Sq("e7"), Sq("e8"), 0, Queen | White, Promotion};
    Move knight = queen;
    knight.promotion = Knight | White;
    EXPECT_TRUE(SameMove(queen, queen));
    EXPECT_FALSE(SameMove(queen, knight));
    Move capture = queen;
    capture.captured = Rook;
    EXPECT_FALSE(SameMove(queen, capture));
}

TEST(FatalEnd, AbortProcessEndsWithStatusOne) {
    EXPECT_EXIT(AbortProcess(), ::testing::ExitedWithCode(1), "");
}

// Legal play never gives three checkers; every generator stops the program when it sees them.
// (The message goes to standard output; the death test reads standard error, so it is joined.)
void ThreeCheckers() {
    SetUpEngine("4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1");
    CaptureOutput([] { AddPiece(Pawn, Sq("f2")); });
}

TEST(FatalEnd, ThreeCheckersStopEveryGenerator) {
    ThreeCheckers();
    EXPECT_EXIT((dup2(2, 1), AllMoves()), ::testing::ExitedWithCode(1), "ERROR: 3 times in check\n");
    EXPECT_EXIT((dup2(2, 1), NoLegalMove()), ::testing::ExitedWithCode(1), "ERROR: 3 times in check\n");
    EXPECT_EXIT((dup2(2, 1), FindPinsAndChecks(), QuiescenceMoves()), ::testing::ExitedWithCode(1),
                "ERROR: 3 times in check\n");
}

}  // namespace
