// The xboard front end's texts for the search's reports: score field, lines of moves, thinking
// lines with their time rounding, the progress text, the iteration line and the statistics with
// their zero guards.

#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "search/report.h"
#include "support/search_fixture.h"
#include "support/test_support.h"
#include "tables/lines.h"
#include "xboard/analyze.h"
#include "xboard/command_loop.h"
#include "xboard/thinking_output.h"

namespace {

struct ScoreCase {
    int16_t score;
    const char* text;
};

// From 9900 up, a win prints (9999 - score) / 2 + 1 in whole numbers: 9970 gives 29 / 2 + 1 = 15.
// From -9900 down, a loss prints (10000 - |score|) / 2: -9996 gives 2 and -9999 gives 0. The cases
// at 9899 and -9899 pin the last plain numbers on either side.
const ScoreCase scoreCases[] = {
    {9999, " Mate01 "},  {9997, " Mate02 "},  {9900, " Mate50 "},    {9899, "     9899 "},
    {0, "        0 "},   {-37, "      -37 "}, {-9899, "    -9899 "}, {-9900, "-Mate50 "},
    {-9996, "-Mate02 "}, {-9998, "-Mate01 "}, {-9999, "-Mate00 "},   {9970, " Mate15 "},
};

class ScoreField : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreField, PrintsMateDistanceOrNumber) {
    EXPECT_EQ(CaptureOutput([] { PrintScoreField(GetParam().score); }), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Scores, ScoreField, ::testing::ValuesIn(scoreCases), [](const auto& c) {
    // GoogleTest allows no minus sign in a test name, so the sign becomes a word and the magnitude
    // follows it.
    const int s = c.param.score;
    return (s < 0 ? "Minus" : "Plus") + std::to_string(s < 0 ? -s : s);
});

// A line of n nodes with texts " m1    ", " m2    ", ...
PathMove* LineOf(int n) {
    // Built from the last node back, so each new node can point at the one made before it. With n
    // of 0 the result is null, the empty line. The padding keeps each text seven characters wide
    // for one-digit and two-digit numbers alike.
    PathMove* head = nullptr;
    for (int i = n; i >= 1; --i) {
        PathMove* node = NewPathMove();
        const std::string text = " m" + std::to_string(i) + std::string(i < 10 ? 4 : 3, ' ');
        SetPathMove(node, Move{}, text.c_str());
        node->next = head;
        head = node;
    }
    return head;
}

// One printed column: the same seven-character text that LineOf stores, plus the blank that
// separates it from the next, eight characters in all.
std::string Cell(int i) {
    std::string text = " m" + std::to_string(i) + std::string(i < 10 ? 4 : 3, ' ');
    return text + " ";
}

std::string Blanks(int n) {
    return std::string(n, ' ');
}

struct LineCase {
    const char* name;
    int nodes;
    std::string expected;
};

// A row holds six cells, or 48 characters. The last row is filled up with blanks before the node
// count, so one cell is followed by 40. A new row starts only when a seventh cell needs it,
// indented by 21 blanks; six and twelve nodes therefore end without an extra row. An empty line
// prints nothing, not even a count of 0.
const LineCase lineCases[] = {
    {"Empty", 0, ""},
    {"One", 1, Cell(1) + Blanks(40) + "1"},
    {"Six", 6, Cell(1) + Cell(2) + Cell(3) + Cell(4) + Cell(5) + Cell(6) + "6"},
    {"Seven", 7,
     Cell(1) + Cell(2) + Cell(3) + Cell(4) + Cell(5) + Cell(6) + "\n" + Blanks(21) + Cell(7) +
         Blanks(40) + "7"},
    {"Twelve", 12,
     Cell(1) + Cell(2) + Cell(3) + Cell(4) + Cell(5) + Cell(6) + "\n" + Blanks(21) + Cell(7) +
         Cell(8) + Cell(9) + Cell(10) + Cell(11) + Cell(12) + "12"},
};

class PrintLineCase : public ::testing::TestWithParam<LineCase> {};

TEST_P(PrintLineCase, SixCellsPerRowThenTheCount) {
    SetUpSearch(nullptr);
    PathMove* line = LineOf(GetParam().nodes);
    EXPECT_EQ(CaptureOutput([&] { PrintLine(line); }), GetParam().expected);
    FreePathMoves(line);
    // Freeing from the head must reach every node, so a count of zero also shows that PrintLine
    // left the links intact and kept no nodes of its own.
    EXPECT_EQ(nrPathMoves, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, PrintLineCase, ::testing::ValuesIn(lineCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(PrintLine, HorizonMarkedTextKeepsItsColumns) {
    SetUpSearch(nullptr);
    PathMove* line = LineOf(2);
    // The mark goes in front and pushes the last character out: " m2    " becomes ". m2   ", still
    // seven wide. Two cells take 16 columns, which leaves 32 blanks before the count.
    MarkHorizon(line->next);
    EXPECT_EQ(CaptureOutput([&] { PrintLine(line); }),
              Cell(1) + ". m2   " + " " + Blanks(32) + "2");
    FreePathMoves(line);
}

// Shared base of the suites that depend on the output mode. Both modes are globals, so they are
// set before each test and cleared after it; a test that switches to xboard cannot affect the next
// one.
class Output : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpSearch(nullptr);
        xboardMode = 0; // the console's texts unless a test says otherwise
        analyzeMode = 0;
    }
    void TearDown() override {
        xboardMode = 0;
        analyzeMode = 0;
    }
};

struct ThinkingCase {
    const char* name;
    ThinkingKind kind;
    int32_t depth;
    int16_t score;
    int64_t elapsedMs;
    uint64_t nodeCount;
    const char* expected;
};

// Centiseconds round to the nearest, halves to the even neighbour: 15 ms is 2, 25 ms is 2.
const ThinkingCase thinkingCases[] = {
    {"Result", ResultLine, 3, 42, 1234, 5678, " 3       42  123  5678 "},
    {"ResultMate", ResultLine, 12, 9997, 14, 99, "12 Mate02  1  99 "},
    {"FailHigh", FailHighLine, 5, 1, 0, 7, " 5 Mate-2999  0  7 "},
    {"FailLow", FailLowLine, 14, 1, 20, 8, "14-Mate-3000  2  8 "},
    {"HalfRoundsDown", ResultLine, 1, 0, 25, 1, " 1        0  2  1 "},
    {"HalfRoundsUp", ResultLine, 1, 0, 15, 1, " 1        0  2  1 "},
    {"AboveHalf", ResultLine, 1, 0, 36, 1, " 1        0  4  1 "},
    {"LargeNodeCount", ResultLine, 1, -5, 0, 4000000000u, " 1       -5  0  4000000000 "},
};

class ThinkingLine : public Output, public ::testing::WithParamInterface<ThinkingCase> {};

TEST_P(ThinkingLine, DepthScoreTimeNodesLine) {
    const ThinkingCase& c = GetParam();
    PathMove* line = LineOf(1);
    // The two depths are equal here. Time is given in milliseconds and printed in centiseconds, so
    // 1234 becomes 123. The fail-high and fail-low cases both carry score 1, yet their expected
    // texts show a mate field with a negative distance: on the console the reported score does not
    // appear for them.
    const ThinkingReport report{c.kind, c.depth, c.depth, c.score, c.elapsedMs, c.nodeCount, line};
    const std::string expected = std::string(c.expected) + Cell(1) + Blanks(40) + "1\n";
    EXPECT_EQ(CaptureOutput([&] { PrintThinkingLine(report); }), expected);
    FreePathMoves(line);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThinkingLine, ::testing::ValuesIn(thinkingCases),
                         [](const auto& c) { return std::string(c.param.name); });

// After "xboard": the iteration as the depth, plain integers for mates, the line as coordinate
// moves after single blanks, the bound of a fail high or fail low as the score with "!" or "?" at
// the end of the line.
struct XboardThinkingCase {
    const char* name;
    ThinkingKind kind;
    int32_t depth;
    // Differs from depth in the deep cases, where it stays at 14, to show that the xboard line
    // prints the real iteration.
    int32_t displayDepth;
    int16_t score;
    uint64_t nodeCount;
    const char* head;
    const char* mark;
};

// A mate is 100000 plus the distance that the console's score field shows, negative when the
// engine is mated: 9997 is mate in 2, so 100002, and -9998 gives -100001. A fail high or fail low
// prints its own score here, unlike on the console. The last node count is 2 to the power 33,
// which a 32-bit value would cut to 0.
const XboardThinkingCase xboardThinkingCases[] = {
    {"Result", ResultLine, 3, 3, 42, 5678, " 3       42  0  5678", ""},
    {"MateInTwo", ResultLine, 12, 12, 9997, 99, "12   100002  0  99", ""},
    {"MateInOne", ResultLine, 1, 1, 9999, 2, " 1   100001  0  2", ""},
    {"MatedInOne", ResultLine, 14, 14, -9998, 8, "14  -100001  0  8", ""},
    {"DepthBeyondTheConsoleColumn", ResultLine, 20, 14, -7, 1, "20       -7  0  1", ""},
    {"FailHighBound", FailHighLine, 5, 5, 120, 7, " 5      120  0  7", " !"},
    {"FailLowBound", FailLowLine, 10, 10, -45, 8, "10      -45  0  8", " ?"},
    {"FailHighMate", FailHighLine, 2, 2, 9999, 9, " 2   100001  0  9", " !"},
    {"BeyondThirtyTwoBits", ResultLine, 30, 14, 0, 8589934592u, "30        0  0  8589934592", ""},
};

// A line as the search leaves it, with the console's texts on the nodes: a pawn move, the
// engine's castling ("  0-0  "), and a promotion behind the horizon mark, which has cut off the
// promotion letter of its text.
PathMove* PlayedLine() {
    // Squares are made from file and rank, so (5, 2) is e2 and (7, 8) is g8. The line is only
    // printed, so the moves need not form a playable game.
    const Move moves[] = {
        {MakeSquare(5, 2), MakeSquare(5, 4), 0, 0, DoublePush},
        {MakeSquare(5, 8), MakeSquare(7, 8), 0, 0, CastleKingSide},
        {MakeSquare(3, 7), MakeSquare(3, 8), 0, Queen | White, Promotion},
    };
    const char* texts[] = {" e2-e4 ", "  0-0  ", " c7-c8q"};
    PathMove* head = nullptr;
    for (int i = 2; i >= 0; --i) {
        PathMove* node = NewPathMove();
        SetPathMove(node, moves[i], texts[i]);
        node->next = head;
        head = node;
    }
    // Marks the third node, the promotion. Since its text no longer holds the letter, the "q"
    // expected in the output can only come from the Move itself.
    MarkHorizon(head->next->next);
    return head;
}

class XboardThinkingLine : public Output,
                           public ::testing::WithParamInterface<XboardThinkingCase> {};

TEST_P(XboardThinkingLine, IntegersThenTheMovesAndTheMark) {
    const XboardThinkingCase& c = GetParam();
    xboardMode = 1;
    PathMove* line = PlayedLine();
    const ThinkingReport report{c.kind, c.depth, c.displayDepth, c.score, 0, c.nodeCount, line};
    // Castling must read e8g8 although its node says "0-0". There is no padding and no node count
    // at the end, and the bound's mark comes after the last move.
    const std::string expected = std::string(c.head) + " e2e4 e8g8 c7c8q" + c.mark + "\n";
    EXPECT_EQ(CaptureOutput([&] { PrintThinkingLine(report); }), expected);
    FreePathMoves(line);
}

// With no line the text stops right after the node count, without the trailing blank that the
// console prints in the same case.
TEST_F(Output, XboardThinkingLineWithoutALineEndsAfterTheNodes) {
    xboardMode = 1;
    const ThinkingReport report{ResultLine, 2, 2, 0, 0, 10, nullptr};
    EXPECT_EQ(CaptureOutput([&] { PrintThinkingLine(report); }), " 2        0  0  10\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, XboardThinkingLine, ::testing::ValuesIn(xboardThinkingCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct NoMoveCase {
    const char* name;
    uint32_t xboard;
    uint32_t analyze;
    Colour mated;
    const char* text;
};

// The side named is the one that has been mated, so White gives "0-1". The console wording is the
// same for either side, and in analyze mode the result line is left out because no game is being
// decided.
const NoMoveCase noMoveCases[] = {
    {"ConsoleWhite", 0, 0, White, "[Zorvani] Mate\ncomputer mates\n"},
    {"ConsoleBlack", 0, 0, Black, "[Zorvani] Mate\ncomputer mates\n"},
    {"XboardWhiteMated", 1, 0, White, "[Zorvani] Mate\n0-1 {Black mates}\n"},
    {"XboardBlackMated", 1, 0, Black, "[Zorvani] Mate\n1-0 {White mates}\n"},
    {"AnalysisClaimsNothing", 1, 1, Black, "[Zorvani] Mate\n"},
};

class MateReport : public Output, public ::testing::WithParamInterface<NoMoveCase> {};

TEST_P(MateReport, ClaimsTheWinnersResultInXboardOnly) {
    xboardMode = GetParam().xboard;
    analyzeMode = GetParam().analyze;
    // NoMove is told only whether it is mate; the loser is read from sideToMove, the side that has
    // no legal move.
    sideToMove = GetParam().mated;
    EXPECT_EQ(CaptureOutput([] { XboardReport().NoMove(true); }), GetParam().text);
    EXPECT_EQ(CaptureOutput([] { XboardReport().NoMove(false); }),
              "[Zorvani] Stalemate\ngame is a draw\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, MateReport, ::testing::ValuesIn(noMoveCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Each count goes past 32 bits where it matters: 6000000000 nodes in 2000000 ms are 3000 per
// millisecond, or 3000000 n/s. The hit rate is 680000000 of 10000000000, 6.80%, and the average
// list is 150000000000 / 5000000000 = 30 moves.
TEST_F(Output, StatisticsBeyondThirtyTwoBits) {
    SearchStatistics s{};
    s.nodes = 6000000000u;
    s.intNodes = 2000000000u;
    s.leafNodes = 4000000000u;
    s.quiesNodes = 4294967296u;
    s.lastIterationMs = 2000000;
    EXPECT_EQ(CaptureOutput([&] { PrintNodeStatistics(s); }),
              "6000000000 nodes (int:2000000000, leaf:4000000000, quies:4294967296), 3000000 n/s\n");
    s.tableBits = 16;
    s.tableProbes = 10000000000u;
    s.tableHits = 680000000u;
    s.tableStores = 5000000000u;
    EXPECT_EQ(CaptureOutput([&] { PrintTableStatistics(s); }),
              "0 filled ( 0.00%), 10000000000 reads, 680000000 hits ( 6.80%) 5000000000 writes\n");
    s.movesGenerated = 150000000000u;
    s.timesGenerated = 5000000000u;
    EXPECT_EQ(CaptureOutput([&] { PrintGenerationStatistics(s); }),
              "150000000000 moves in 5000000000 times (30.00)\n");
}

TEST_F(Output, ThinkingLineWithEmptyLineEndsAfterTheNodes) {
    const ThinkingReport report{ResultLine, 2, 2, 0, 0, 10, nullptr};
    EXPECT_EQ(CaptureOutput([&] { PrintThinkingLine(report); }),
              " 2        0  0  10 \n");
}

TEST_F(Output, ProgressTextEndsInCarriageReturn) {
    // The numbers are the move's place and the total, each padded to two columns. Ending in a
    // carriage return instead of a newline lets the next text overwrite this one on a terminal.
    EXPECT_EQ(CaptureOutput([] { PrintProgress(" e2-e4 ", 3, 20); }), " e2-e4  ( 3/20)\r");
}

TEST_F(Output, IterationLineShowsSecondsWithTwoDecimals) {
    EXPECT_EQ(CaptureOutput([] { PrintIterationLine(1234); }),
              "====================[ 1.23 ]====================\n");
}

struct RateCase {
    const char* name;
    uint64_t nodeCount;
    int64_t iterationMs; // -1: no iteration line printed
    unsigned long rate;
};

// The rate is nodes * 1000 / milliseconds, rounded to the nearest with halves to even: 5 nodes in
// 2000 ms are 2.5 and print 2, while 7 are 3.5 and print 4. A time of 0 or -1 must give 0 instead
// of being used as a divisor.
const RateCase rateCases[] = {
    {"Plain", 1000, 500, 2000},          {"NoIteration", 1000, -1, 0},
    {"IterationAtZeroTime", 1000, 0, 0}, {"NoNodes", 0, 500, 0},
    {"HalfToEvenDown", 5, 2000, 2},      {"HalfToEvenUp", 7, 2000, 4},
    {"NearestBelowHalf", 1, 3, 333},
};

class NodeRate : public Output, public ::testing::WithParamInterface<RateCase> {};

TEST_P(NodeRate, TakenFromTheLastIterationLine) {
    const RateCase& c = GetParam();
    SearchStatistics s{};
    s.nodes = c.nodeCount;
    // These three counts are only echoed; the rate must depend on nodes and the iteration time
    // alone.
    s.intNodes = 3;
    s.leafNodes = 4;
    s.quiesNodes = 2;
    s.lastIterationMs = c.iterationMs;
    EXPECT_EQ(CaptureOutput([&] { PrintNodeStatistics(s); }), std::to_string(c.nodeCount) +
                                                      " nodes (int:3, leaf:4, quies:2), " +
                                                      std::to_string(c.rate) + " n/s\n");
}

INSTANTIATE_TEST_SUITE_P(Rates, NodeRate, ::testing::ValuesIn(rateCases),
                         [](const auto& c) { return std::string(c.param.name); });

// With no reads there is nothing to divide the hits by, so the percentage must come out as zero.
TEST_F(Output, TableStatisticsWithoutReadsPrintZeroPercent) {
    SearchStatistics s{};
    s.tableBits = 16;
    EXPECT_EQ(CaptureOutput([&] { PrintTableStatistics(s); }),
              "0 filled ( 0.00%), 0 reads, 0 hits ( 0.00%) 0 writes\n");
}

TEST_F(Output, TableStatisticsShowHitRateAndIllegalMoves) {
    SearchStatistics s{};
    // 16 bits are 65536 entries per level, so 8192 of 131072 is 6.25%. One hit in 8 reads gives
    // 12.50%. The extra line about illegal moves appears when their count is not zero.
    s.filledEntries = 8192;
    s.tableBits = 16; // 131072 entries in both levels
    s.tableProbes = 8;
    s.tableHits = 1;
    s.tableStores = 12;
    s.illegalTableMoves = 2;
    EXPECT_EQ(CaptureOutput([&] { PrintTableStatistics(s); }),
              "8192 filled ( 6.25%), 8 reads, 1 hits (12.50%) 12 writes\nERROR: 2 illegal moves\n");
    // After "xboard" the count is no line a GUI could take for a refusal.
    xboardMode = 1;
    EXPECT_EQ(CaptureOutput([&] { PrintTableStatistics(s); }),
              "8192 filled ( 6.25%), 8 reads, 1 hits (12.50%) 12 writes\n"
              "[Zorvani] 2 illegal moves from the table\n");
}

TEST_F(Output, GenerationStatisticsAverage) {
    SearchStatistics s{};
    // 12901 / 484 is about 26.655, just under the half, so two decimals give 26.65.
    s.movesGenerated = 12901;
    s.timesGenerated = 484;
    EXPECT_EQ(CaptureOutput([&] { PrintGenerationStatistics(s); }),
              "12901 moves in 484 times (26.65)\n");
    // No generated lists means a divisor of zero, and the average must then print as 0.00.
    s.movesGenerated = 0;
    s.timesGenerated = 0;
    EXPECT_EQ(CaptureOutput([&] { PrintGenerationStatistics(s); }), "0 moves in 0 times ( 0.00)\n");
}

} // namespace
