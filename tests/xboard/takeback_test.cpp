// Takeback: the announced lines in move-number form, the counts, and the position restored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xboard/xboard_helpers.h"
#include "xboard/takeback.h"
#include "xboard/user_move.h"
#include "position/make_move.h"

namespace {

// Plays opponent-style words from the start position in force mode, engine on `engine`.
void PlayWords(const std::vector<const char*>& words, Colour engine = Black) {
    SetUpEngine(nullptr);
    forceMode = 1;
    engineSide = engine;
    // PlayUserMove rewrites its argument in place, so each literal is copied into a writable
    // buffer first. A failed assertion leaves this helper only; the calling test goes on.
    for (const char* w : words) {
        char word[256];
        strcpy(word, w);
        ASSERT_EQ(CaptureOutput([&] { PlayUserMove(word); }), "") << w;
    }
}

// Returns what TakeBack prints. The count travels as text, and an empty one takes back a single
// ply.
std::string Undo(const char* text) {
    return CaptureOutput([&] { TakeBack(text); });
}

struct UndoCase {
    const char* name;
    std::vector<const char*> moves;
    const char* count;
    const char* output;
    uint16_t pliesLeft;
};

// A white ply reads "n." and a black one "n...": after three plies, count 2 takes back ply 3 as
// "2." and ply 2 as "1...", leaving 1. The recorded text follows directly, and its last column is
// a blank unless a promotion letter fills it.
const UndoCase undoCases[] = {
    {"black_move_reads_with_dots", {"e2e4", "e7e5"}, "", "Undoing move 1... e7-e5 \n", 1},
    {"white_move_reads_without_dots", {"e2e4"}, "", "Undoing move 1. e2-e4 \n", 0},
    {"explicit_count", {"e2e4", "e7e5", "g1f3"}, "2",
     "Undoing move 2. g1-f3 \nUndoing move 1... e7-e5 \n", 1},
    {"count_beyond_game_takes_all", {"e2e4", "e7e5", "g1f3"}, "5",
     "Undoing move 2. g1-f3 \nUndoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n", 0},
    {"huge_count_takes_all", {"e2e4", "e7e5"}, "99999",
     "Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n", 0},
    {"zero_count_does_nothing", {"e2e4", "e7e5"}, "0", "", 2},
    {"negative_count_does_nothing", {"e2e4", "e7e5"}, "-3", "", 2},
    {"no_move_played", {}, "", "ERROR: no moves to take back\n", 0},
    {"under_promotion_keeps_its_letter",
     {"h2h4", "g7g5", "h4g5", "h7h6", "g5h6", "g8f6", "h6h7", "h8g8", "h7g8n"}, "3",
     "Undoing move 5. h7-g8n\nUndoing move 4... h8-g8 \nUndoing move 4. h6-h7 \n", 6},
};

class UndoCount : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoCount, AnnouncesEachPlyAndRestoresThePosition) {
    const UndoCase& c = GetParam();
    PlayWords(c.moves);
    // Read after the moves are played, so the later comparison covers the takeback alone: it must
    // free as many move lists as it makes.
    const uint16_t lists = nrMoveLists;
    EXPECT_EQ(Undo(c.count), c.output);
    EXPECT_EQ(gamePly, c.pliesLeft);
    // These games start with White to move, so an even number of plies left means White's turn.
    EXPECT_EQ(sideToMove, c.pliesLeft % 2 == 0 ? White : Black);
    EXPECT_EQ(nrMoveLists, lists);
}

INSTANTIATE_TEST_SUITE_P(Counts, UndoCount, ::testing::ValuesIn(undoCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Undo, AllTheWayBackLeavesTheStartPositionThenRefuses) {
    PlayWords({"e2e4", "e7e5", "g1f3"});
    Undo("5");
    EXPECT_EQ(board[Sq("e2")], Pawn | White);
    EXPECT_EQ(board[Sq("g1")], Knight | White);
    // A black piece is the bare piece type, without White added.
    EXPECT_EQ(board[Sq("e7")], Pawn);
    EXPECT_EQ(Undo(""), "ERROR: no moves to take back\n");
}

TEST(Undo, AfterXboardNothingToTakeBackIsTheProtocolsRefusal) {
    PlayWords({});
    xboardMode = 1;
    // The refusal quotes the global inputLine, not the count passed in, and drops its line ending,
    // whether "\n" or "\r\n".
    strcpy(inputLine, "undo\n");
    EXPECT_EQ(Undo(""), "Error (no moves to take back): undo\n");
    strcpy(inputLine, "remove\r\n");
    EXPECT_EQ(Undo("2"), "Error (no moves to take back): remove\n");
    // The mode is a global that outlives the test, so it is put back by hand.
    xboardMode = 0;
}

TEST(Undo, CastlingReadsAsRecordedForEitherSide) {
    // With the engine on Black, White's castling was recorded as the king's move and Black's
    // in the zero form.
    PlayWords({"e2e4", "e7e5", "g1f3", "g8f6", "f1c4", "f8c5", "e1g1", "e8g8"});
    EXPECT_EQ(Undo("2"), "Undoing move 4...  0-0  \nUndoing move 4. e1-g1 \n");
}

TEST(Undo, ReplayAfterTakebackReusesTheRecord) {
    PlayWords({"e2e4", "e7e5"});
    // Both plies go, so the replayed e2e4 must be recorded as move 1 again rather than behind the
    // old entries.
    Undo("2");
    char word[256] = "e2e4";
    CaptureOutput([&] { PlayUserMove(word); });
    EXPECT_EQ(Undo(""), "Undoing move 1. e2-e4 \n");
}

} // namespace
