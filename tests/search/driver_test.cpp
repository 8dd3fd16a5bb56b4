// The root driver: mates found at the right depth with the stop messages, the reports of a root
// without moves, the move-now request that stops one search only, time budgets that allow no
// iteration, the root table move, the depth column capped at 14, the evaluate-only search, the
// progress text and the order and form of everything a search prints.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/move_text.h"
#include "board/board.h"
#include "position/setup.h"
#include "position/make_move.h"
#include "search/driver.h"
#include "search/ordering.h"
#include "search/search.h"
#include "support/search_fixture.h"
#include "search/time_control.h"
#include "tables/transposition.h"

namespace {

const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const iterationMark = "====================[ ";

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The first root move as the driver orders it before any iteration (fresh table, fresh history).
Move FirstOrderedMove() {
    std::vector<Move> moves = LegalMoves();
    ClearHistory();
    SortMoves(moves.data(), static_cast<uint8_t>(moves.size()));
    return moves[0];
}

// The first row of a thinking line: depth, score part, time, nodes (continuation rows of a long
// line start with 21 blanks and do not match).
bool IsThinkingLine(const std::string& line) {
    static const std::regex first(
        R"(^[ 1][0-9]( Mate-?[0-9]+ |-Mate-?[0-9]+ | *-?[0-9]+ ) [0-9]+  [0-9]+ .*$)");
    return std::regex_match(line, first);
}

bool IsContinuationRow(const std::string& line) {
    return line.rfind(std::string(21, ' '), 0) == 0;
}

void LoadKeepingFlags(const char* fen) {
    std::string error;
    ASSERT_TRUE(LoadFen(fen, &error)) << error;
}

// Every search leaves nothing allocated and keeps its node accounting whole.
class Driver : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(nrMoveLists, 0);
        EXPECT_EQ(nrPathMoves, 0);
        EXPECT_EQ(nodes, intNodes + leafNodes);
        SetClockSource(nullptr);
    }
};

// ---- Mates -----------------------------------------------------------------------------------

struct MateCase {
    const char* name;
    const char* fen;
    const char* bestMove;
    int16_t score;
    int iterations;
    const char* message;
    const char* scoreText;
    const char* reSearchMarker; // the fail-high or fail-low line before the mate was seen
};

const MateCase mateCases[] = {
    {"MateInOne", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 9999, 1,
     "--> Shortest mate found, stop searching\n", " Mate01 ", " 1 Mate-2999 "},
    {"MateInTwo", "k7/8/2K5/8/8/8/8/1R6 w - - 0 1", "c6c7", 9997, 3,
     "--> Shortest mate found, stop searching\n", " Mate02 ", " 3 Mate-2999 "},
    // The only move drops far below the aspiration window: a fail-low and a re-search.
    {"MatedInOne", "k7/8/1K6/8/8/8/8/7R b - - 0 1", "a8b8", -9998, 2,
     "--> Best value loses, stop searching\n", "-Mate01 ", " 2-Mate-3000 "},
};

class MateSearch : public Driver, public ::testing::WithParamInterface<MateCase> {};

TEST_P(MateSearch, StopsWithTheMateScoreAtItsDepth) {
    const MateCase& c = GetParam();
    SetUpSearch(c.fen);
    const Move expected = FindMove(c.bestMove);
    const SearchRun run = RunSearch(20);
    EXPECT_TRUE(SameMove(run.move, expected)) << run.output;
    EXPECT_EQ(run.score, c.score);
    EXPECT_EQ(CountOf(run.output, iterationMark), c.iterations) << run.output;
    EXPECT_EQ(CountOf(run.output, c.message), 1) << run.output;
    EXPECT_NE(run.output.find(c.scoreText), std::string::npos) << run.output;
    // The message comes after the result line that found the mate and before the statistics.
    EXPECT_LT(run.output.find(c.scoreText), run.output.find(c.message));
    // The marker line is followed at once by the result line of the re-search.
    const size_t marker = run.output.find(c.reSearchMarker);
    ASSERT_NE(marker, std::string::npos) << run.output;
    const size_t next = run.output.find('\n', marker) + 1;
    EXPECT_EQ(run.output.find(c.scoreText, next), next + 2) << run.output;
    EXPECT_LT(run.output.find(c.message), run.output.find(" nodes (int:"));
}

INSTANTIATE_TEST_SUITE_P(Positions, MateSearch, ::testing::ValuesIn(mateCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Driver, MateDistanceStaysTrueBeyondPly255) {
    // King shuffles with a pawn move now and then (so the fifty-move rule stays away) bring the
    // back-rank mate to ply 286.
    SetUpSearch("6k1/1pp2ppp/8/8/8/8/1PP5/R5K1 w - - 0 1");
    const std::string shuffle = "g1h1 g8h8 h1g1 h8g8 ";
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += shuffle;
    PlayMoves(twenty + "b2b3 b7b6 " + twenty + "b3b4 b6b5 " + twenty + "c2c3 c7c6");
    for (int i = 0; i < 10; ++i)
        PlayMoves(shuffle);
    ASSERT_EQ(gamePly, 286);
    const SearchRun run = RunSearch(3);
    EXPECT_EQ(run.output.rfind("Warning: startPly too big!\n", 0), 0u) << run.output;
    EXPECT_EQ(startPly, 286);
    EXPECT_EQ(run.score, 9999);
    EXPECT_TRUE(SameMove(run.move, FindMove("a1a8")));
    EXPECT_NE(run.output.find(" Mate01 "), std::string::npos) << run.output;
    EXPECT_EQ(CountOf(run.output, iterationMark), 1);
    EXPECT_EQ(gamePly, 286);
}

// ---- A root without moves ----------------------------------------------------------------------

struct NoMoveCase {
    const char* name;
    const char* fen;
    const char* report;
};

const NoMoveCase noMoveCases[] = {
    {"Mated", "6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", "[Zorvani] Mate\ncomputer mates\n"},
    {"Stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "[Zorvani] Stalemate\ngame is a draw\n"},
};

class NoMoveReport : public Driver, public ::testing::WithParamInterface<NoMoveCase> {};

TEST_P(NoMoveReport, ReportsAndReturnsNoMove) {
    SetUpSearch(GetParam().fen);
    engineSide = White;
    const SearchRun run = RunSearch(5, 321);
    EXPECT_EQ(run.output, std::string("[0 positions remaining in transposition table]\n\n") +
                              GetParam().report);
    EXPECT_EQ(run.move.from, 0);
    EXPECT_EQ(run.score, 321);
    EXPECT_EQ(moveNowRequested, 0);
    EXPECT_EQ(engineSide, Black);
}

INSTANTIATE_TEST_SUITE_P(Positions, NoMoveReport, ::testing::ValuesIn(noMoveCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- Move now ----------------------------------------------------------------------------------

TEST_F(Driver, MoveNowSearchesOnlyTheFirstRootMoveAndIsUsedUp) {
    SetUpSearch(startFen);
    const Move first = FirstOrderedMove();
    moveNowRequested = 1;
    const SearchRun run = RunSearch(6, 50);
    EXPECT_TRUE(SameMove(run.move, first));
    EXPECT_EQ(run.score, 0);
    EXPECT_EQ(CountOf(run.output, iterationMark), 1);
    const std::vector<std::string> lines = LinesOf(run.output);
    int thinking = 0;
    for (const std::string& line : lines)
        thinking += line.rfind(" 1        0 ", 0) == 0;
    EXPECT_EQ(thinking, 1) << run.output;
    EXPECT_EQ(moveNowRequested, 0);

    const SearchRun next = RunSearch(3);
    EXPECT_EQ(CountOf(next.output, iterationMark), 3) << next.output;
}

// After a mate or stalemate report (and a takeback) the next search is a whole one: the report
// leaves no move-now request behind.
TEST_F(Driver, SearchAfterANoMoveReportIsWhole) {
    SetUpSearch("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    RunSearch(4);
    EXPECT_EQ(moveNowRequested, 0);
    LoadKeepingFlags(startFen);
    const SearchRun normal = RunSearch(4);
    EXPECT_EQ(CountOf(normal.output, iterationMark), 4) << normal.output;
}

// ---- Time --------------------------------------------------------------------------------------

class NoTimeBudget : public Driver, public ::testing::WithParamInterface<int32_t> {};

TEST_P(NoTimeBudget, PlaysTheFirstOrderedMoveWithoutIteration) {
    SetUpSearch(startFen);
    const Move first = FirstOrderedMove();
    timeBudget = GetParam();
    const SearchRun run = RunSearch(32, 1234);
    EXPECT_TRUE(SameMove(run.move, first));
    EXPECT_EQ(run.score, 1234);
    EXPECT_EQ(CountOf(run.output, iterationMark), 0);
    EXPECT_NE(run.output.find("1 nodes (int:1, leaf:0, quies:0), 0 n/s\n"), std::string::npos)
        << run.output;
    // The root entry records that no iteration ran: depth 0, the score kept.
    TableResult root{};
    ASSERT_TRUE(ProbeTable(&root));
    EXPECT_EQ(root.depth, 0);
    EXPECT_EQ(root.bound, BoundExact);
    EXPECT_EQ(root.value, 1234);
    EXPECT_TRUE(SameMove(DecodeTableMove(root.packedMove), first));
}

INSTANTIATE_TEST_SUITE_P(Budgets, NoTimeBudget, ::testing::Values(0, -1, -250000));

int64_t steppingNow = 0;
// Every reading advances the clock by 10 ms.
int64_t SteppingClock() {
    const int64_t now = steppingNow;
    steppingNow += 10;
    return now;
}

struct DeadlineCase {
    int32_t budget;
    int iterations;
    int rootDepth;
};

class DeadlineBeforeIterations : public Driver,
                                 public ::testing::WithParamInterface<DeadlineCase> {};

// With thinking off the clock is read at the deadline start, at the thinking start, and then
// once before and once after every iteration: readings at 0, 10, 20 (test), 30 (line), 40 (test).
// An iteration is never interrupted: it runs whole once the test before it has passed.
TEST_P(DeadlineBeforeIterations, FinishesTheStartedIterationOnly) {
    SetUpSearch(startFen);
    showThinking = 0;
    steppingNow = 1000;
    SetClockSource(SteppingClock);
    timeBudget = GetParam().budget;
    const SearchRun run = RunSearch(8);
    EXPECT_EQ(CountOf(run.output, iterationMark), GetParam().iterations) << run.output;
    TableResult root{};
    ASSERT_TRUE(ProbeTable(&root));
    EXPECT_EQ(root.depth, GetParam().rootDepth);
}

INSTANTIATE_TEST_SUITE_P(Budgets, DeadlineBeforeIterations,
                         ::testing::Values(DeadlineCase{15, 0, 0}, DeadlineCase{25, 1, 1},
                                           DeadlineCase{40, 1, 1}, DeadlineCase{41, 2, 2},
                                           DeadlineCase{61, 3, 3}));

// ---- Root table move ---------------------------------------------------------------------------

TEST_F(Driver, RootTableMoveGoesFirst) {
    SetUpSearch(startFen);
    std::vector<Move> moves = LegalMoves();
    ClearHistory();
    SortMoves(moves.data(), static_cast<uint8_t>(moves.size()));
    const Move last = moves.back();
    StoreTable(3, BoundExact, 0, last);
    timeBudget = 0;
    const SearchRun run = RunSearch(32);
    EXPECT_TRUE(SameMove(run.move, last));
    EXPECT_EQ(run.output.find("Illegal move"), std::string::npos);
}

struct RootEntryCase {
    const char* name;
    Move stored;
    const char* printed; // nullptr: a silent miss
};

const RootEntryCase rootEntryCases[] = {
    // Nothing on e4: fails the fit test, reported and counted.
    {"FromAnEmptySquare",
     {MakeSquare(5, 4), MakeSquare(5, 5), 0, 0, 0},
     "[Zorvani] Illegal move #e4-e5 \nERROR: 1 illegal moves\n"},
    // A capture of an own piece: the target does not hold an enemy.
    {"CaptureOfAnOwnPiece",
     {MakeSquare(4, 1), MakeSquare(5, 2), 0, 0, Capture},
     "[Zorvani] Illegal move  d1-e2 \nERROR: 1 illegal moves\n"},
    // A capture onto an empty square decodes with nothing captured, which the root test lets
    // pass; it is no root move, so it is a silent miss.
    {"CaptureOntoAnEmptySquare", {MakeSquare(5, 2), MakeSquare(5, 3), 0, 0, Capture}, nullptr},
    // Fits the board (own knight, empty target) but a knight cannot go b1-b3: not in the list.
    {"ImpossibleKnightMove", {MakeSquare(2, 1), MakeSquare(2, 3), 0, 0, 0}, nullptr},
    // Castling onto the knight: the target is not empty.
    {"CastlingOntoTheKnight",
     {MakeSquare(5, 1), MakeSquare(7, 1), 0, 0, CastleKingSide},
     "[Zorvani] Illegal move   0-0  \nERROR: 1 illegal moves\n"},
};

class RootTableEntry : public Driver, public ::testing::WithParamInterface<RootEntryCase> {};

TEST_P(RootTableEntry, UnfitOrUnlistedMoveKeepsTheOrder) {
    SetUpSearch(startFen);
    const Move first = FirstOrderedMove();
    StoreTable(3, BoundExact, 0, GetParam().stored);
    timeBudget = 0;
    const SearchRun run = RunSearch(32);
    EXPECT_TRUE(SameMove(run.move, first));
    if (GetParam().printed != nullptr) {
        const std::string printed = GetParam().printed;
        const size_t split = printed.find('\n') + 1;
        const size_t illegal = run.output.find(printed.substr(0, split));
        const size_t count = run.output.find(printed.substr(split));
        EXPECT_NE(illegal, std::string::npos) << run.output;
        EXPECT_NE(count, std::string::npos) << run.output;
        EXPECT_LT(illegal, count);
        EXPECT_EQ(illegalTableMoves, 1u);
    } else {
        EXPECT_EQ(run.output.find("Illegal move"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("illegal moves"), std::string::npos) << run.output;
        EXPECT_EQ(illegalTableMoves, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, RootTableEntry, ::testing::ValuesIn(rootEntryCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- Output of a whole search ----------------------------------------------------------------

TEST_F(Driver, NormalSearchPrintsInOrder) {
    SetUpSearch(startFen);
    const SearchRun run = RunSearch(4);
    const std::vector<std::string> lines = LinesOf(run.output);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "[0 positions remaining in transposition table]");
    EXPECT_EQ(lines[1], "");
    const std::regex iteration(
        R"(^====================\[ [0-9]+\.[0-9][0-9] \]====================$)");
    int depth = 0;
    size_t i = 2;
    for (; i < lines.size() - 3; ++i) {
        if (std::regex_match(lines[i], iteration)) {
            ++depth;
            continue;
        }
        if (IsContinuationRow(lines[i])) continue;
        EXPECT_TRUE(IsThinkingLine(lines[i])) << lines[i];
        EXPECT_EQ(std::stoi(lines[i].substr(0, 2)), depth + 1) << lines[i];
    }
    EXPECT_EQ(depth, 4);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        lines[i], m,
        std::regex(
            R"(^([0-9]+) nodes \(int:([0-9]+), leaf:([0-9]+), quies:([0-9]+)\), [0-9]+ n/s$)")))
        << lines[i];
    EXPECT_EQ(std::stoul(m[1]), nodes);
    EXPECT_EQ(std::stoul(m[2]), intNodes);
    EXPECT_EQ(std::stoul(m[3]), leafNodes);
    EXPECT_EQ(std::stoul(m[4]), quiesNodes);
    ASSERT_TRUE(std::regex_match(
        lines[i + 1], m,
        std::regex(
            R"(^([0-9]+) filled \( ?[0-9]+\.[0-9][0-9]%\), ([0-9]+) reads, ([0-9]+) hits \( ?[0-9]+\.[0-9][0-9]%\) ([0-9]+) writes$)")))
        << lines[i + 1];
    EXPECT_EQ(std::stoul(m[1]), CountFilledEntries());
    EXPECT_EQ(std::stoul(m[2]), ttProbes);
    EXPECT_EQ(std::stoul(m[3]), ttHits);
    EXPECT_EQ(std::stoul(m[4]), ttStores);
    ASSERT_TRUE(std::regex_match(
        lines[i + 2], m,
        std::regex(R"(^([0-9]+) moves in ([0-9]+) times \( ?[0-9]+\.[0-9][0-9]\)$)")))
        << lines[i + 2];
    EXPECT_EQ(std::stoul(m[1]), movesGenerated);
    EXPECT_EQ(std::stoul(m[2]), timesGenerated);
    EXPECT_EQ(displayDepth, 4);
    EXPECT_EQ(gamePly, 0);
}

TEST_F(Driver, ThinkingOffKeepsIterationLinesAndStatistics) {
    SetUpSearch(startFen);
    showThinking = 0;
    const SearchRun run = RunSearch(3);
    const std::vector<std::string> lines = LinesOf(run.output);
    ASSERT_EQ(lines.size(), 8u) << run.output;
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(lines[i].rfind(iterationMark, 0), 0u) << lines[i];
    EXPECT_NE(lines[5].find(" nodes (int:"), std::string::npos);
    EXPECT_NE(lines[6].find(" filled ("), std::string::npos);
    EXPECT_NE(lines[7].find(" moves in "), std::string::npos);
}

TEST_F(Driver, DepthColumnStopsAt14) {
    SetUpSearch("8/8/8/3k4/8/8/8/3K4 w - - 0 1");
    const SearchRun run = RunSearch(16);
    int iteration = 1;
    int thinkingLines = 0;
    for (const std::string& line : LinesOf(run.output)) {
        if (line.rfind(iterationMark, 0) == 0) {
            ++iteration;
        } else if (IsThinkingLine(line)) {
            ++thinkingLines;
            EXPECT_EQ(std::stoi(line.substr(0, 2)), iteration < 14 ? iteration : 14) << line;
        }
    }
    EXPECT_EQ(iteration, 17);
    EXPECT_GE(thinkingLines, 16);
    EXPECT_EQ(displayDepth, 14);
}

TEST_F(Driver, ProgressTextOnlyWhileShowProgressIsOn) {
    SetUpSearch(startFen);
    showProgress = 1;
    const SearchRun console = RunSearch(2);
    EXPECT_EQ(CountOf(console.output, "\r"), 40);
    EXPECT_NE(console.output.find("( 1/20)\r"), std::string::npos);
    EXPECT_NE(console.output.find("(20/20)\r"), std::string::npos);
    showProgress = 0;
    const SearchRun gui = RunSearch(2);
    EXPECT_EQ(gui.output.find('\r'), std::string::npos);
}

// ---- Evaluate only
// -------------------------------------------------------------------------------

int64_t FixedClock() {
    return 42;
}

TEST_F(Driver, EvaluateOnlyPrintsOneResultLineAndNoMove) {
    SetUpSearch(startFen);
    SetClockSource(FixedClock);
    displayDepth = 7;
    const SearchRun run = RunSearch(0, 55);
    char expected[64];
    snprintf(expected, sizeof expected, "\n 7%9d  0  1 \n", LeafEvaluation(-1, 0, 0, 0));
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.move.from, 0);
    EXPECT_EQ(run.score, 55);
    EXPECT_EQ(displayDepth, 7);

    showThinking = 0;
    EXPECT_EQ(RunSearch(0, 55).output, "\n");
}

TEST_F(Driver, EvaluateOnlyShowsTheCapture) {
    SetUpSearch("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    SetClockSource(FixedClock);
    displayDepth = 0;
    const SearchRun run = RunSearch(0);
    // White takes the pawn: a pawn up, the line holds the capture.
    EXPECT_NE(run.output.find(" e4-d5  "), std::string::npos) << run.output;
    EXPECT_EQ(run.move.from, 0);
}

} // namespace
