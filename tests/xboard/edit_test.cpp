// The edit block in the command loop: which side it sets up to move, that the engine never
// searches inside it, and that the position it sets up holds together. The texts of the
// conversation are covered by the transcripts (edit.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xboard/xboard_helpers.h"
#include "xboard/command_loop.h"
#include "xboard/edit.h"
#include "position/consistency.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "search/driver.h"

namespace {

class EditBlock : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine();
        gameStarted = 1;
        forceMode = 1;
        engineSide = Black;
        xboardMode = 1;  // no console prompt in the texts
        RunLine("ping 0");  // whatever line an earlier test ended with is not "just before"
    }
    void TearDown() override {
        // Never leave a block open for the next test.
        if (InEditMode()) RunLine(".");
        xboardMode = 0;
    }
    void Run(const std::vector<const char*>& lines) {
        for (const char* line : lines) RunLine(line);
    }
};

struct SideCase {
    const char* name;
    std::vector<const char*> before;  // lines before "edit"
    Colour side;                      // side to move of the edited position
};

const SideCase sideCases[] = {
    {"kept_from_the_game", {}, White},
    {"kept_after_a_dummy_move", {"a2a3"}, Black},
    {"black_just_before", {"black"}, Black},
    {"white_just_before", {"a2a3", "white"}, White},
    // The last side named in the position "edit" sees holds; lines that leave the position as
    // it is (blank lines, "force", "ping") change nothing.
    {"black_then_a_blank_line", {"black", ""}, Black},
    {"black_then_force", {"black", "force"}, Black},
    {"black_then_another_command", {"black", "ping 1"}, Black},
    {"black_then_white", {"black", "white"}, White},
    {"white_then_force_then_black", {"white", "force", "black", "force"}, Black},
    // A move or a takeback makes another position: the side to move there holds.
    {"black_then_a_move", {"black", "e2e4", "e7e5"}, White},
    {"white_then_a_move", {"white", "e2e4"}, Black},
    {"black_then_a_takeback", {"e2e4", "black", "undo"}, White},
    // "edit" uses the name up: the next block keeps the side to move.
    {"black_used_by_an_earlier_block", {"black", "edit", "#", "Ke1", "c", "Ke8", "."}, Black},
};

class EditSide : public EditBlock, public ::testing::WithParamInterface<SideCase> {};

TEST_P(EditSide, IsTheSideBeforeOrTheOneLastNamedInThisPosition) {
    Run(GetParam().before);
    Run({"edit", "#", "Ke1", "c", "Ke8", "."});
    EXPECT_FALSE(InEditMode());
    EXPECT_EQ(sideToMove, GetParam().side);
    EXPECT_EQ(gamePly, 0);
    EXPECT_TRUE(SameKey(keyHistory[0], ComputePositionKey()));
}

INSTANTIATE_TEST_SUITE_P(Sides, EditSide, ::testing::ValuesIn(sideCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(EditBlock, TheEngineNeverSearchesInsideTheBlock) {
    forceMode = 0;
    engineSide = White;  // the engine is on move, so its turn is due...
    ASSERT_TRUE(EngineTurnDue());
    RunLine("edit");
    EXPECT_FALSE(EngineTurnDue());  // ...but not while the block is open
    Run({"#", "Ke1", "c", "Ke8"});
    EXPECT_FALSE(EngineTurnDue());
    RunLine(".");
    EXPECT_TRUE(EngineTurnDue());
}

TEST_F(EditBlock, ASetUpPositionCarriesNothingOfTheOldGamesScoring) {
    moveNowRequested = 1;  // as a no-move report in the old position could leave it
    lastScore = -5000;
    Run({"edit", "#", "Ke1", "c", "Ke8", "."});
    EXPECT_EQ(moveNowRequested, 0);
    EXPECT_EQ(lastScore, 0);
}

TEST_F(EditBlock, TheSetUpPositionHoldsTogether) {
    // The start position edited in place: a knight replaced by a queen, a pawn removed, a
    // black pawn moved off as a bishop.
    Run({"edit", "Qb1", "xe2", "c", "xd7", "Bd4", "."});
    EXPECT_EQ(board[Sq("b1")], Queen | White);
    EXPECT_EQ(board[Sq("e2")], Empty);
    EXPECT_EQ(board[Sq("d4")], Bishop | Black);
    EXPECT_EQ(pieceCount[White], 15);
    EXPECT_EQ(board[Sq("d7")], Empty);
    EXPECT_EQ(pieceCount[Black], 16);
    EXPECT_EQ(castlingRights[0], WhiteKingSide | WhiteQueenSide | BlackKingSide | BlackQueenSide);
    SetConsistencyBaseline();
    std::string why;
    EXPECT_TRUE(PositionIsConsistent(&why)) << why;
}

TEST_F(EditBlock, ARefusedPositionLeavesTheGameAsItWas) {
    RunLine("e2e4");
    PositionSnapshot before;
    TakeSnapshot(&before);
    EXPECT_EQ(RunLine("edit"), "");
    Run({"#", "Ke1", "Ke2", "c", "Ke8"});
    EXPECT_EQ(RunLine("."), "tellusererror Illegal position\n");
    EXPECT_FALSE(InEditMode());
    std::string why;
    EXPECT_TRUE(SnapshotMatches(before, &why)) << why;
    EXPECT_STREQ(gameMoveText[0], " e2-e4 ");
    // The GUI shows the refused position: until the next set-up no move is played or taken back.
    EXPECT_EQ(RunLine("e7e5"), "Illegal move: e7e5\n");
    EXPECT_EQ(RunLine("undo"), "Error (no moves to take back): undo\n");
    forceMode = 0;
    engineSide = sideToMove;
    EXPECT_FALSE(EngineTurnDue());
    EXPECT_TRUE(SnapshotMatches(before, &why)) << why;
    RunLine("new");
    EXPECT_EQ(RunLine("e2e4"), "");
}

} // namespace
