// The root move filter (UCI searchmoves, xboard exclude/include), several lines (MultiPV) and
// the expected reply a search leaves for pondering, read from the reports the driver sends.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move_text.h"
#include "position/make_move.h"
#include "search/driver.h"
#include "search/report.h"
#include "search/search.h"
#include "support/search_fixture.h"

namespace {

const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const middlegameFen =
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

struct Line {
    ThinkingKind kind;
    int32_t depth;
    int32_t multiPv;
    int16_t score;
    std::string move; // the line's first move, in coordinates
};

// Keeps every thinking line and the search's node count.
class CapturingReport final : public SearchReport {
  public:
    std::vector<Line> lines;
    uint64_t nodes = 0;
    void Thinking(const ThinkingReport& report) override {
        char text[CoordinateMoveTextSize] = "";
        if (report.line != nullptr) FormatCoordinateMove(report.line->move, text);
        lines.push_back({report.kind, report.depth, report.multiPv, report.score, text});
    }
    void RootMoveStarted(const char*, int, int) override {}
    void IterationFinished(int64_t) override {}
    void TableFill(uint32_t) override {}
    void Note(SearchNote) override {}
    void NoMove(bool) override {}
    void Finished(const SearchStatistics& statistics) override { nodes = statistics.nodes; }
};

struct Result {
    std::vector<Line> lines;
    uint64_t nodes;
    std::string move;
};

Result Search(const char* fen, int8_t depth) {
    SetUpSearch(fen);
    CapturingReport report;
    SetSearchReport(&report);
    Move move{};
    int16_t score = 0;
    FindBestMove(depth, &move, &score);
    SetSearchReport(nullptr);
    char text[CoordinateMoveTextSize];
    FormatCoordinateMove(move, text);
    return {report.lines, report.nodes, text};
}

std::vector<Move> Moves(const char* fen, const std::vector<std::string>& words) {
    SetUpSearch(fen);
    std::vector<Move> moves;
    for (const std::string& word : words)
        moves.push_back(FindMove(word));
    return moves;
}

class RootLines : public ::testing::Test {
  protected:
    void TearDown() override {
        ClearRootMoveFilter();
        SetMultiPv(1);
        EXPECT_EQ(nrMoveLists, 0);
        EXPECT_EQ(nrPathMoves, 0);
    }
};

TEST_F(RootLines, TheFilterKeepsTheSearchToItsMovesAndCostsNothingOnceCleared) {
    const Result whole = Search(middlegameFen, 4);
    const std::vector<Move> chosen = Moves(middlegameFen, {"d2d3", "b1c3", "a2a3"});
    SetRootMoveFilter(chosen.data(), static_cast<int>(chosen.size()));
    const Result filtered = Search(middlegameFen, 4);
    const std::set<std::string> allowed = {"d2d3", "b1c3", "a2a3"};
    EXPECT_TRUE(allowed.count(filtered.move)) << filtered.move;
    for (const Line& line : filtered.lines)
        EXPECT_TRUE(allowed.count(line.move)) << line.move;
    EXPECT_LT(filtered.nodes, whole.nodes);

    // A filter of no move of this position leaves the search as it is; so does clearing it.
    SetRootMoveFilter(nullptr, 0);
    EXPECT_EQ(Search(middlegameFen, 4).nodes, whole.nodes);
    ClearRootMoveFilter();
    const Result again = Search(middlegameFen, 4);
    EXPECT_EQ(again.nodes, whole.nodes);
    EXPECT_EQ(again.move, whole.move);
}

TEST_F(RootLines, SeveralLinesComeTogetherBestFirstWithDifferentMoves) {
    const Result single = Search(middlegameFen, 4);
    SetMultiPv(3);
    const Result several = Search(middlegameFen, 4);
    ASSERT_EQ(several.lines.size(), 12u); // three lines for each of the four iterations
    for (size_t i = 0; i < several.lines.size(); ++i) {
        const Line& line = several.lines[i];
        EXPECT_EQ(line.kind, ResultLine);
        EXPECT_EQ(line.depth, static_cast<int32_t>(i / 3 + 1));
        EXPECT_EQ(line.multiPv, static_cast<int32_t>(i % 3 + 1));
        if (i % 3 != 0) {
            EXPECT_LE(line.score, several.lines[i - 1].score);
            EXPECT_NE(line.move, several.lines[i - 1].move);
        }
    }
    EXPECT_NE(several.lines[9].move, several.lines[11].move);
    EXPECT_EQ(several.move, several.lines[9].move);
    // A single line carries no number.
    for (const Line& line : single.lines)
        EXPECT_EQ(line.multiPv, 0);
}

TEST_F(RootLines, MoreLinesThanRootMovesGiveOneLinePerMove) {
    // Black's king has two squares (g8 and h7) and nothing else moves.
    const char* fen = "7k/8/5K2/8/8/8/8/1R6 b - - 0 1";
    SetMultiPv(5);
    const Result result = Search(fen, 3);
    ASSERT_EQ(result.lines.size(), 6u);
    for (size_t i = 0; i < result.lines.size(); i += 2) {
        EXPECT_EQ(result.lines[i].multiPv, 1);
        EXPECT_EQ(result.lines[i + 1].multiPv, 2);
        EXPECT_NE(result.lines[i].move, result.lines[i + 1].move);
    }
}

TEST_F(RootLines, TheExpectedReplyIsTheLinesSecondMove) {
    SetUpSearch(startFen);
    const SearchRun run = RunSearch(4);
    ASSERT_NE(expectedReply.from, 0);
    MakeMove(run.move);
    EXPECT_TRUE(IsLegalMove(expectedReply));
    UnmakeMove();
    // A mate in one has no reply to expect.
    SetUpSearch("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    RunSearch(3);
    EXPECT_EQ(expectedReply.from, 0);
}

} // namespace
