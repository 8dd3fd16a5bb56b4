// Principal-variation lines: the horizon mark and its removal, and the node accounting that the
// exit counters report.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "board/board.h"
#include "board/move_text.h"
#include "support/test_support.h"
#include "tables/lines.h"

namespace {

struct HorizonCase {
    const char* name;
    Move move;
    const char* text;
    const char* marked;
};
void PrintTo(const HorizonCase& c, std::ostream* os) { *os << c.name; }

const HorizonCase horizonCases[] = {
    {"PawnPush", {MakeSquare(5, 2), MakeSquare(5, 4), 0, 0, DoublePush}, " e2-e4 ", ". e2-e4"},
    {"QueenPromotion", {MakeSquare(5, 7), MakeSquare(5, 8), 0, Queen | White, Promotion},
     " e7-e8q", ". e7-e8"},
    {"KnightPromotionCapture",
     {MakeSquare(4, 2), MakeSquare(3, 1), Rook | White, Knight, Promotion | Capture}, " d2-c1n",
     ". d2-c1"},
    {"KingSideCastling", {MakeSquare(5, 1), MakeSquare(7, 1), 0, 0, CastleKingSide}, "  0-0  ",
     ".  0-0 "},
    {"QueenSideCastling", {MakeSquare(5, 8), MakeSquare(3, 8), 0, 0, CastleQueenSide}, " 0-0-0 ",
     ". 0-0-0"},
    {"Capture", {MakeSquare(6, 3), MakeSquare(5, 5), Pawn, 0, Capture}, " f3-e5 ", ". f3-e5"},
};

class HorizonMark : public ::testing::TestWithParam<HorizonCase> {};

TEST_P(HorizonMark, MarkAndUnmarkRestoreTheText) {
    const HorizonCase& c = GetParam();
    SetUpEngine();
    const uint16_t before = nrPathMoves;
    PathMove* node = NewPathMove();
    SetPathMove(node, c.move, c.text);

    MarkHorizon(node);
    EXPECT_STREQ(node->text, c.marked);
    MarkHorizon(node);  // a line is marked once however often the horizon hands it back
    EXPECT_STREQ(node->text, c.marked);
    EXPECT_TRUE(SameMove(node->move, c.move));

    UnmarkHorizon(node);
    EXPECT_STREQ(node->text, c.text);
    UnmarkHorizon(node);
    EXPECT_STREQ(node->text, c.text);
    EXPECT_TRUE(SameMove(node->move, c.move));

    FreePathMoves(node);
    EXPECT_EQ(nrPathMoves, before);
}

INSTANTIATE_TEST_SUITE_P(Moves, HorizonMark, ::testing::ValuesIn(horizonCases),
                         [](const auto& c) { return std::string(c.param.name); });

// WritePathMove gives the node exactly what FormatMove and SetPathMove give it, all eight bytes,
// for ordinary moves, both readings of castling and a move whose squares are off the board.
struct WriteCase {
    const char* name;
    Move move;
    Colour engine;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase writeCases[] = {
    {"PawnPush", {MakeSquare(5, 2), MakeSquare(5, 4), 0, 0, DoublePush}, Black},
    {"KnightMove", {MakeSquare(7, 1), MakeSquare(6, 3), 0, 0, 0}, Black},
    {"EngineCastles", {MakeSquare(5, 1), MakeSquare(7, 1), 0, 0, CastleKingSide}, White},
    {"OpponentCastles", {MakeSquare(5, 1), MakeSquare(3, 1), 0, 0, CastleQueenSide}, Black},
    {"Promotion", {MakeSquare(1, 2), MakeSquare(1, 3), 0, Queen | White, Promotion}, Black},
    {"SquaresOffTheBoard", {180, 3, 0, 0, 0}, Black},  // ranks 10 and -1: the long form, cut
};

class WritePathMoveText : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritePathMoveText, MatchesFormatAndSet) {
    const WriteCase& c = GetParam();
    SetUpEngine();
    engineSide = c.engine;
    PathMove* expected = NewPathMove();
    char text[8];
    FormatMove(c.move, text);
    SetPathMove(expected, c.move, text);
    PathMove* written = NewPathMove();
    memset(written->text, 'x', sizeof written->text);
    WritePathMove(written, c.move);
    EXPECT_EQ(std::string(written->text, 8), std::string(expected->text, 8));
    EXPECT_TRUE(SameMove(written->move, c.move));
    FreePathMoves(expected);
    FreePathMoves(written);
    engineSide = Black;
}

INSTANTIATE_TEST_SUITE_P(Moves, WritePathMoveText, ::testing::ValuesIn(writeCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The same for every pair of cells on the start position: movers of every kind, empty and border
// cells (ranks -1, 0, 9 and 10 included), with and without a promotion piece; and for every
// promotion code.
TEST(WritePathMoveText, MatchesFormatAndSetForEveryCell) {
    SetUpEngine();
    PathMove* expected = NewPathMove();
    PathMove* written = NewPathMove();
    int mismatches = 0;
    for (int from = 0; from < BoardCells; ++from) {
        for (int to = 0; to < BoardCells; ++to) {
            for (const PieceCode promotion : {PieceCode{0}, PieceCode{Knight | White}}) {
                const Move move{static_cast<Square>(from), static_cast<Square>(to), 0, promotion,
                                static_cast<uint8_t>(promotion != 0 ? Promotion : 0)};
                char text[8];
                FormatMove(move, text);
                SetPathMove(expected, move, text);
                memset(written->text, 'x', sizeof written->text);
                WritePathMove(written, move);
                if (memcmp(written->text, expected->text, 8) != 0 ||
                    !SameMove(written->move, move)) {
                    ++mismatches;
                }
            }
        }
    }
    // Every promotion code, the ones no generator writes included, on a few squares.
    for (int promotion = 0; promotion < 256; ++promotion) {
        for (const Square from : {Square{16}, MakeSquare(2, 7), Square{175}}) {
            const Move move{from, MakeSquare(1, 8), Rook, static_cast<PieceCode>(promotion),
                            static_cast<uint8_t>(Promotion | Capture)};
            char text[8];
            FormatMove(move, text);
            SetPathMove(expected, move, text);
            WritePathMove(written, move);
            if (memcmp(written->text, expected->text, 8) != 0) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    FreePathMoves(expected);
    FreePathMoves(written);
}

TEST(PathMoves, CountersFollowEveryNodeOfALine) {
    SetUpEngine();
    ASSERT_EQ(nrPathMoves, 0);

    PathMove* line = nullptr;
    FreePathMoves(line);  // the empty line
    EXPECT_EQ(nrPathMoves, 0);

    for (int i = 0; i < 4; ++i) {
        PathMove* node = NewPathMove();
        EXPECT_EQ(node->next, nullptr);
        node->next = line;
        line = node;
    }
    EXPECT_EQ(nrPathMoves, 4);

    // Freeing the continuation behind the head, as a node does when a better move replaces it.
    FreePathMoves(line->next);
    line->next = nullptr;
    EXPECT_EQ(nrPathMoves, 1);
    FreePathMoves(line);
    EXPECT_EQ(nrPathMoves, 0);
}

TEST(PathMoves, AllocationCountsArePrintedInOrder) {
    SetUpEngine();
    EXPECT_EQ(CaptureOutput([] { PrintAllocationCounts(); }),
              "Allocated move lists: 0\nAllocated path moves: 0\n");

    PathMove* node = NewPathMove();
    nrMoveLists = 2;
    EXPECT_EQ(CaptureOutput([] { PrintAllocationCounts(); }),
              "Allocated move lists: 2\nAllocated path moves: 1\n");
    nrMoveLists = 0;
    FreePathMoves(node);
}

}  // namespace
