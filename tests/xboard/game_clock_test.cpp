// The xboard time control: what each command leaves in force, and the plan it gives the first
// move of a game under each kind of control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/time_control.h"
#include "xboard/command_loop.h"
#include "xboard/game_clock.h"
#include "xboard/xboard_helpers.h"

namespace {

class GameClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine(nullptr);
        ResetGameClock();
        xboardMode = 1;
        depthLimit = 0;
        UseClockBudget(0, 0);
    }
    void TearDown() override {
        ResetGameClock();
        UseNoTimeLimit();
        xboardMode = 0;
    }
    // Runs the lines, then sets the limits as the engine's turn does.
    void Run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) RunLine(line);
        ApplyGameClock();
    }
};

struct LevelText {
    const char* text;
    bool good;
    int32_t moves;
    int64_t incrementMs;
};

TEST(ReadLevel, MovesBaseAndIncrement) {
    const LevelText cases[] = {
        {" 40 5 0", true, 40, 0},
        {" 40 0:30 0", true, 40, 0},
        {" 0 2 12", true, 0, 12000},
        {" 0 0:10 0.1", true, 0, 100},
        {" 0 1 0.05", true, 0, 50},
        {" 0 1 2.5", true, 0, 2500},
        {" 40 25+5 0", true, 40, 0}, // what follows the base is passed over
        {" 0 2 1\r", true, 0, 1000},
        {" 0 2", false, 0, 0},
        {"", false, 0, 0},
        {" x 2 1", false, 0, 0},
        {" -1 2 1", false, 0, 0},
        {" 0 :30 1", false, 0, 0},
        {" 0 2 -1", false, 0, 0},
        {" 0 2 1x", false, 0, 0},
        {" 0 2 .5", false, 0, 0},
    };
    for (const LevelText& c : cases) {
        LevelSetting level{7, 7};
        EXPECT_EQ(ReadLevel(c.text, &level), c.good) << c.text;
        if (!c.good) continue;
        EXPECT_EQ(level.movesPerSession, c.moves) << c.text;
        EXPECT_EQ(level.incrementMs, c.incrementMs) << c.text;
    }
}

// The first move's plan under each control as xboard starts a game: "new", the control, then
// "time" and "otim" before the engine's first move.
struct FirstMoveCase {
    const char* name;
    std::vector<std::string> lines;
    int32_t budget;
    int64_t hardLimit;
    int8_t depth;
};

const FirstMoveCase firstMoveCases[] = {
    // Sudden death keeps the clock rule: a sixtieth, four budgets.
    {"OneMinute", {"new", "level 0 1 0", "time 6000", "otim 6000"}, 1000, 4000, 32},
    // Two seconds plus half the increment; four budgets stay below an eighth of the clock.
    {"TwoMinutesAndOneSecond", {"new", "level 0 2 1", "time 12000", "otim 12000"}, 2500, 10000,
     32},
    // A hundredth below 45 s, plus 50 ms; the eighth of ten seconds does not bind.
    {"TenSecondsAndATenth", {"new", "level 0 0:10 0.1", "time 1000", "otim 1000"}, 150, 600, 32},
    // Forty moves to go: sixty moves' worth at most.
    {"FortyMovesInAMinute", {"new", "level 40 1 0", "time 6000", "otim 6000"}, 1000, 4000, 32},
    // Ten moves to go: 2 x 10 + 2 moves, the hard limit at an eighth of the clock less 50 ms.
    {"TenMovesInHalfAMinute", {"new", "level 10 0:30 0", "time 3000", "otim 3000"}, 1363, 3700,
     32},
    {"FixedTimePerMove", {"new", "st 5", "time 500", "otim 500"}, 5000, 4950, 32},
    {"DepthWithAClock", {"new", "level 0 2 0", "sd 4", "time 12000", "otim 12000"}, 2000, 8000,
     4},
    {"DepthAndTimePerMove", {"new", "st 2", "sd 6", "time 200"}, 2000, 1950, 6},
    {"DepthAlone", {"new", "sd 3"}, DepthOnlyBudget, NoHardLimit, 3},
};

class FirstMove : public GameClockTest, public ::testing::WithParamInterface<FirstMoveCase> {};

TEST_P(FirstMove, FollowsItsControl) {
    Run(GetParam().lines);
    EXPECT_EQ(timeBudget, GetParam().budget);
    EXPECT_EQ(hardLimitMs, GetParam().hardLimit);
    EXPECT_EQ(depthLimit, GetParam().depth);
}

INSTANTIATE_TEST_SUITE_P(Controls, FirstMove, ::testing::ValuesIn(firstMoveCases),
                         [](const auto& c) { return std::string(c.param.name); });

// "st" and "sd" hold through any number of "time" and "otim" lines; "level" ends "st", "new"
// ends "sd", and a later "st" or "sd" replaces its own kind only.
TEST_F(GameClockTest, TimeOnlyTellsTheClock) {
    Run({"new", "st 60", "time 6000", "otim 6000"});
    EXPECT_EQ(timeBudget, 60000);
    Run({"time 100", "otim 9000"});
    EXPECT_EQ(timeBudget, 60000);
    Run({"sd 5", "time 3000"});
    EXPECT_EQ(timeBudget, 60000);
    EXPECT_EQ(depthLimit, 5);
    Run({"st 3"});
    EXPECT_EQ(timeBudget, 3000);
    EXPECT_EQ(depthLimit, 5);
    Run({"level 0 1 0"});
    EXPECT_EQ(timeBudget, 300); // the clock of the last "time", 30 s: a hundredth below 45 s
    EXPECT_EQ(depthLimit, 5);
    Run({"new", "time 6000"});
    EXPECT_EQ(timeBudget, 1000);
    EXPECT_EQ(depthLimit, 32);
}

TEST_F(GameClockTest, NewWithoutAnyControlIsAFreshStart) {
    Run({"new", "sd 4"});
    EXPECT_EQ(depthLimit, 4);
    Run({"new"});
    EXPECT_EQ(timeBudget, 0);
    EXPECT_EQ(hardLimitMs, NoHardLimit);
    EXPECT_EQ(depthLimit, 0);
}

// The moves to go count the plies played since the level, each side every other one, and start
// again with each session.
TEST_F(GameClockTest, MovesToGoCountFromTheLevel) {
    Run({"new", "level 3 1 0", "time 6000"});
    const char* moves[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "d2d3", "f8c5"};
    const int32_t expected[] = {3, 3, 2, 2, 1, 1, 3, 3, 2};
    EXPECT_EQ(RunLine("force"), "");
    for (int ply = 0; ply <= 8; ++ply) {
        EXPECT_EQ(GameClockMovesToGo(), expected[ply]) << ply;
        if (ply < 8) RunLine(moves[ply]);
    }
    // A level in the middle of the game starts its count there.
    Run({"level 2 1 0"});
    EXPECT_EQ(GameClockMovesToGo(), 2);
    RunLine("undo");
    EXPECT_EQ(GameClockMovesToGo(), 2);
    // The last move of a session: an eighth of the clock, less 50 ms for the way to the GUI.
    Run({"level 1 1 0", "time 8000"});
    EXPECT_EQ(GameClockMovesToGo(), 1);
    EXPECT_EQ(timeBudget, 9950);
    EXPECT_EQ(hardLimitMs, 9950);
}

// A set-up position stands at the ply of its fifty-move count; the session counts from it.
TEST_F(GameClockTest, MovesToGoCountFromASetUpPosition) {
    Run({"new", "level 40 5 0", "time 30000", "force"});
    RunLine("setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 20 30");
    EXPECT_EQ(GameClockMovesToGo(), 40);
    RunLine("f1c4");
    RunLine("g8f6");
    EXPECT_EQ(GameClockMovesToGo(), 39);
}

TEST_F(GameClockTest, BadLevelChangesNothing) {
    Run({"new", "st 7"});
    EXPECT_EQ(RunLine("level 0 x 1"), "Error (bad argument): level 0 x 1\n");
    ApplyGameClock();
    EXPECT_EQ(timeBudget, 7000);
}

// Before "xboard" each of "st", "sd" and "time" replaces what the others set, and "level" is
// passed over, as the console always had it.
TEST_F(GameClockTest, ConsoleKeepsTheLastCommandRule) {
    xboardMode = 0;
    RunLine("st 60");
    RunLine("level 0 2 1");
    RunLine("time 6000");
    EXPECT_EQ(timeBudget, 1000);
    EXPECT_EQ(hardLimitMs, 4000);
    EXPECT_EQ(depthLimit, 32);
    RunLine("sd 5");
    EXPECT_EQ(timeBudget, DepthOnlyBudget);
    EXPECT_EQ(depthLimit, 5);
    RunLine("time 3000");
    EXPECT_EQ(timeBudget, 300);
    EXPECT_EQ(depthLimit, 32);
}

} // namespace
