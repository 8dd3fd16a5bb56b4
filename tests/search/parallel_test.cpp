// The parallel search: with helper threads the main thread still returns a legal move with its
// position and allocations as they were, the statistics add up over the threads, a stop reaches
// every helper at once, a new thread count keeps the table, and after it one thread is again
// exactly the one-thread search. These tests also run under ThreadSanitizer (make test-tsan).

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "board/board.h"
#include "eval/eval_tables.h"
#include "eval/score.h"
#include "position/consistency.h"
#include "search/driver.h"
#include "search/report.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/time_control.h"
#include "support/search_fixture.h"
#include "tables/transposition.h"
#include "xboard/thinking_output.h"

namespace {

using Clock = std::chrono::steady_clock;

bool IsLegal(const Move& move) {
    for (const Move& legal : LegalMoves())
        if (SameMove(legal, move)) return true;
    return false;
}

// The figures of the statistics line "N nodes (int:I, leaf:L, quies:Q), R n/s".
struct NodeLine {
    bool found = false;
    unsigned long long nodes = 0, intNodes = 0, leafNodes = 0;
};
NodeLine ReadNodeLine(const std::string& output) {
    static const std::regex line("\n([0-9]+) nodes \\(int:([0-9]+), leaf:([0-9]+), quies:");
    std::smatch m;
    NodeLine n;
    if (!std::regex_search(output, m, line)) return n;
    n.found = true;
    n.nodes = std::stoull(m[1]);
    n.intNodes = std::stoull(m[2]);
    n.leafNodes = std::stoull(m[3]);
    return n;
}

// The xboard texts, with a poll that asks for the stop at call stopAt and notes when.
class StoppingReport final : public SearchReport {
  public:
    int polls = 0;
    int stopAt = 0;
    Clock::time_point stoppedAt{};
    void Thinking(const ThinkingReport& r) override { XboardReport().Thinking(r); }
    void RootMoveStarted(const char* t, int n, int c) override {
        XboardReport().RootMoveStarted(t, n, c);
    }
    void IterationFinished(int64_t ms) override { XboardReport().IterationFinished(ms); }
    void TableFill(uint32_t n) override { XboardReport().TableFill(n); }
    void Note(SearchNote note) override { XboardReport().Note(note); }
    void NoMove(bool mated) override { XboardReport().NoMove(mated); }
    void Finished(const SearchStatistics& s) override { XboardReport().Finished(s); }
    bool PollInput() override {
        if (++polls != stopAt) return false;
        stoppedAt = Clock::now();
        return true;
    }
};

class ParallelSearch : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(nrMoveLists, 0);
        EXPECT_EQ(nrPathMoves, 0);
        SetSearchThreads(1);
        UseNoTimeLimit();
        SetSearchReport(&XboardReport());
    }
};

struct PositionCase {
    const char* name;
    const char* fen;
    int8_t depth;
};

const PositionCase positions[] = {
    {"Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
    {"Promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 6},
    {"RookEndgame", "8/5pk1/6p1/1r5p/7P/6P1/R4PK1/8 w - - 0 40", 8},
};

class ParallelPositions : public ParallelSearch,
                          public ::testing::WithParamInterface<PositionCase> {};

TEST_P(ParallelPositions, LegalMoveCleanPositionSummedCounts) {
    SetUpSearch(GetParam().fen);
    // The search starts by building the evaluation's tables and sums afresh.
    BuildEvalTables();
    PositionSnapshot before;
    TakeSnapshot(&before);
    SetSearchThreads(4);
    const SearchRun run = RunSearch(GetParam().depth);
    EXPECT_TRUE(IsLegal(run.move)) << run.output;
    std::string why;
    EXPECT_TRUE(SnapshotMatches(before, &why)) << why;
    // The statistics count every thread: more than the main thread's own nodes (the helpers
    // searched too), and each thread's nodes are its interior and leaf nodes.
    const NodeLine line = ReadNodeLine(run.output);
    ASSERT_TRUE(line.found) << run.output;
    EXPECT_GT(line.nodes, nodes);
    EXPECT_EQ(line.nodes, line.intNodes + line.leafNodes);
    EXPECT_EQ(SearchedNodes(), line.nodes);
    EXPECT_EQ(CountOf(run.output, "Illegal move"), 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "ERROR"), 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Positions, ParallelPositions, ::testing::ValuesIn(positions),
                         [](const auto& c) { return std::string(c.param.name); });

// Whatever the helpers did, a later one-thread search is the one-thread search of a process
// that never had them: the main thread's state owes them nothing.
TEST_F(ParallelSearch, OneThreadAfterwardsIsTheOneThreadSearch) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    SetUpSearch(fen);
    const SearchRun first = RunSearch(5);
    const uint64_t firstNodes = nodes;
    SetUpSearch(fen);
    SetSearchThreads(3);
    RunSearch(5);
    SetSearchThreads(1);
    SetUpSearch(fen);
    const SearchRun again = RunSearch(5);
    EXPECT_EQ(nodes, firstNodes);
    EXPECT_EQ(SearchedNodes(), firstNodes);
    EXPECT_TRUE(SameMove(again.move, first.move));
    EXPECT_EQ(again.score, first.score);
}

// A stop at a poll point of the main thread ends the whole search within a few milliseconds:
// the helpers see the signal at their next poll point.
TEST_F(ParallelSearch, StopReachesEveryHelper) {
    SetUpSearch("r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 6 8");
    StoppingReport report;
    report.stopAt = 200;
    SetSearchReport(&report);
    SetSearchThreads(4);
    const SearchRun run = RunSearch(30);
    const Clock::time_point returned = Clock::now();
    ASSERT_EQ(report.polls, report.stopAt);
    EXPECT_TRUE(IsLegal(run.move)) << run.output;
    // Generous for a loaded machine and the thread checker's slower code; idle, it is about a
    // millisecond.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - report.stoppedAt)
                  .count(),
              250);
}

// The hard limit stops the main thread, and so the helpers.
TEST_F(ParallelSearch, HardLimitStopsAllThreads) {
    SetUpSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    SetSearchThreads(4);
    UseMoveTime(200);
    const Clock::time_point start = Clock::now();
    const SearchRun run = RunSearch(30);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_TRUE(IsLegal(run.move)) << run.output;
    EXPECT_LT(ms, 1500) << run.output;
}

// A new count takes effect at the next search and leaves the table as it is; counts beyond the
// range are held at its ends.
TEST_F(ParallelSearch, NewCountKeepsTheTable) {
    SetUpSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    SetSearchThreads(4);
    RunSearch(5);
    const uint32_t filled = CountFilledEntries();
    EXPECT_GT(filled, 0u);
    SetSearchThreads(2);
    EXPECT_EQ(SearchThreads(), 2);
    EXPECT_EQ(CountFilledEntries(), filled);
    const SearchRun run = RunSearch(5);
    EXPECT_TRUE(IsLegal(run.move)) << run.output;
    EXPECT_GE(CountFilledEntries(), filled);
    SetSearchThreads(0);
    EXPECT_EQ(SearchThreads(), 1);
    SetSearchThreads(1 << 20);
    EXPECT_EQ(SearchThreads(), MaxSearchThreads());
    EXPECT_GE(MaxSearchThreads(), 64);
}

// A search that ends before its iterations (no legal move, or depth 0) starts no helper, and
// counts no helper's nodes of an earlier search.
TEST_F(ParallelSearch, SearchWithoutIterationsCountsItsOwnNodes) {
    SetUpSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    SetSearchThreads(4);
    RunSearch(4);
    RunSearch(0);
    EXPECT_EQ(SearchedNodes(), nodes);
    SetUpSearch("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    RunSearch(4);
    EXPECT_EQ(SearchedNodes(), nodes);
}

} // namespace
