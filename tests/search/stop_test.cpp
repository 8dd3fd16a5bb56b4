// A search stopped inside its iteration, by the front end's poll or by the hard limit: it returns a
// legal move with a real score, leaves nothing allocated, stores no root entry for the iteration
// it did not finish, and polling by itself changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "eval/score.h"
#include "search/driver.h"
#include "search/report.h"
#include "search/search.h"
#include "search/time_control.h"
#include "support/search_fixture.h"
#include "tables/transposition.h"
#include "xboard/thinking_output.h"

namespace {

const char* const iterationMark = "====================[ ";

// The xboard texts, with a poll that counts its calls and asks for the stop at call stopAt
// (never when 0).
class StoppingReport final : public SearchReport {
  public:
    int polls = 0;
    int stopAt = 0;
    void Thinking(const ThinkingReport& r) override { XboardReport().Thinking(r); }
    void RootMoveStarted(const char* t, int n, int c) override {
        XboardReport().RootMoveStarted(t, n, c);
    }
    void IterationFinished(int64_t ms) override { XboardReport().IterationFinished(ms); }
    void TableFill(uint32_t n) override { XboardReport().TableFill(n); }
    void Note(SearchNote note) override { XboardReport().Note(note); }
    void NoMove(bool mated) override { XboardReport().NoMove(mated); }
    void Finished(const SearchStatistics& s) override { XboardReport().Finished(s); }
    bool PollInput() override { return ++polls == stopAt; }
};

bool IsLegal(const Move& move) {
    for (const Move& legal : LegalMoves())
        if (SameMove(legal, move)) return true;
    return false;
}

class Stop : public ::testing::Test {
  protected:
    StoppingReport report;
    void Install() { SetSearchReport(&report); }
    void TearDown() override {
        EXPECT_EQ(nrMoveLists, 0);
        EXPECT_EQ(nrPathMoves, 0);
        EXPECT_EQ(nodes, intNodes + leafNodes);
        SetClockSource(nullptr);
        UseNoTimeLimit();
        SetSearchReport(&XboardReport());
    }
};

struct StopCase {
    const char* name;
    const char* fen;
    int stopAt;
};

const StopCase stopCases[] = {
    {"StartFirstPoll", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1},
    {"StartLater", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 37},
    {"KiwipeteEarly", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
    {"KiwipeteLater", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 90},
    {"Tactics", "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 6 8", 25},
    {"RookEndgame", "8/5pk1/6p1/1r5p/7P/6P1/R4PK1/8 w - - 0 40", 60},
    {"PassedPawns", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 150},
};

class StopByPoll : public Stop, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopByPoll, ReturnsTheBestMoveSoFar) {
    SetUpSearch(GetParam().fen);
    Install();
    report.stopAt = GetParam().stopAt;
    const SearchRun run = RunSearch(30, 77);
    EXPECT_EQ(report.polls, GetParam().stopAt) << "no poll after the stop";
    EXPECT_TRUE(IsLegal(run.move)) << run.output;
    EXPECT_GT(run.score, -ScoreInfinity);
    EXPECT_LT(run.score, ScoreInfinity);
    // The iteration that was stopped is not stored at the root as if it had ended.
    const int iterations = CountOf(run.output, iterationMark);
    ASSERT_GE(iterations, 1);
    TableResult root{};
    if (ProbeTable(&root)) {
        EXPECT_LT(root.depth, iterations) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, StopByPoll, ::testing::ValuesIn(stopCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Stop, PollingAloneChangesNothing) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    SetUpSearch(fen);
    Install();
    const SearchRun polled = RunSearch(5);
    const uint64_t polledNodes = nodes;
    EXPECT_GT(report.polls, 10);
    // The same search with a report that cannot stop it, and no hard limit to read the clock for.
    SetUpSearch(fen);
    SetSearchReport(nullptr);
    const SearchRun silent = RunSearch(5);
    EXPECT_EQ(nodes, polledNodes);
    EXPECT_TRUE(SameMove(silent.move, polled.move));
    EXPECT_EQ(silent.score, polled.score);
}

TEST_F(Stop, SmallSearchDoesNotPoll) {
    SetUpSearch("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    Install();
    RunSearch(2);
    EXPECT_EQ(report.polls, 0);
}

// A clock that runs with the search: one millisecond per thousand nodes.
int64_t NodeClock() {
    return static_cast<int64_t>(nodes / 1000);
}

struct HardLimitCase {
    const char* name;
    bool clock;          // UseClockBudget, else UseMoveTime
    int32_t budget;
    int64_t remaining;
    int64_t expectedLimit;
};

const HardLimitCase hardLimitCases[] = {
    {"MoveTime", false, 250, 0, 200},
    {"ClockAtTheShareOfTheRemainder", true, 390, 8000, 1000},
    {"ClockShareOfTheRemainder", true, 390, 6400, 800},
};

class HardLimit : public Stop, public ::testing::WithParamInterface<HardLimitCase> {};

TEST_P(HardLimit, StopsInsideTheIterationAtTheLimit) {
    const HardLimitCase& c = GetParam();
    SetUpSearch("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    Install();
    if (c.clock) {
        UseClockBudget(c.budget, c.remaining);
    } else {
        UseMoveTime(c.budget);
    }
    EXPECT_EQ(hardLimitMs, c.expectedLimit);
    nodes = 0; // the clock starts when the search does
    SetClockSource(NodeClock);
    const SearchRun run = RunSearch(30);
    // Stopped at the first poll past the limit: within a few thousand nodes of it.
    EXPECT_GE(nodes, static_cast<uint64_t>(c.expectedLimit) * 1000) << run.output;
    EXPECT_LT(nodes, static_cast<uint64_t>(c.expectedLimit) * 1000 + 20000);
    EXPECT_TRUE(IsLegal(run.move));
}

INSTANTIATE_TEST_SUITE_P(Budgets, HardLimit, ::testing::ValuesIn(hardLimitCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Stop, NoHardLimitUnderDepthOnly) {
    SetUpSearch("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    Install();
    UseNoTimeLimit();
    SetClockSource(NodeClock);
    const SearchRun run = RunSearch(5);
    EXPECT_EQ(CountOf(run.output, iterationMark), 5);
}

// A later budget command changes the next search's hard limit, not the running one's.
TEST_F(Stop, HardLimitIsFixedAtTheStart) {
    int64_t now = 0;
    static int64_t* clock = nullptr;
    clock = &now;
    SetClockSource([] { return *clock; });
    UseMoveTime(100); // a hard limit of 80
    StartDeadline();
    UseNoTimeLimit();
    now = 79;
    EXPECT_FALSE(HardLimitReached());
    now = 80;
    EXPECT_TRUE(HardLimitReached());
    StartDeadline();
    now = 1000000;
    EXPECT_FALSE(HardLimitReached());
}

} // namespace
