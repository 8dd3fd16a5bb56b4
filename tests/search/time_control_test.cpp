// Time control: the budget rules of "time" and "st", the hard limits, saturation instead of
// overflow, and the deadline measured as a difference on the millisecond clock, also across a
// wrap of 32 bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "search/driver.h"
#include "search/time_control.h"

namespace {

// These are the ends of the 32-bit budget range. The tests expect a result that does not fit to
// stop at one of them with its sign kept, not to wrap.
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();
constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();

// The clock comes in centiseconds and the budget goes out in milliseconds, so a sixtieth of the
// clock is centiseconds * 10 / 60.
struct BudgetCase {
    const char* name;
    int64_t centiseconds;
    int32_t budget;
};

// From 4500 centiseconds up the divisor is 60, below that 100: 4500 gives 45000 / 60 = 750, while
// 4499 gives 44990 / 100 = 449 with the fraction dropped. The last row is the exact edge, since
// 12884901882 / 6 is 2147483647. For the largest int64_t even the step to milliseconds would
// overflow, so saturation has to come before that product.
const BudgetCase clockCases[] = {
    {"FiveMinutesUseASixtieth", 30000, 5000},
    {"At45SecondsASixtieth", 4500, 750},
    {"Below45SecondsAHundredth", 4499, 449},
    {"FortySeconds", 4000, 400},
    {"OneMinute", 6000, 1000},
    {"EmptyClock", 0, 0},
    {"NegativeClockGivesNegativeBudget", -250, -25},
    {"HugeClockSaturates", int64_t{1} << 40, Max32},
    {"HugeNegativeClockSaturates", -(int64_t{1} << 40), Min32},
    {"BeyondTheProductLimitSaturates", std::numeric_limits<int64_t>::max(), Max32},
    {"LargestWithoutSaturation", 12884901882, 2147483647},
};

class BudgetFromClockCase : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetFromClockCase, FollowsTheRule) {
    EXPECT_EQ(BudgetFromClock(GetParam().centiseconds), GetParam().budget);
}

INSTANTIATE_TEST_SUITE_P(Time, BudgetFromClockCase, ::testing::ValuesIn(clockCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(BudgetFromSeconds, ThousandMillisecondsPerSecondSaturated) {
    EXPECT_EQ(BudgetFromSeconds(5), 5000);
    EXPECT_EQ(BudgetFromSeconds(0), 0);
    EXPECT_EQ(BudgetFromSeconds(-3), -3000);
    // The last whole second that fits: one more gives 2147484000, which is 353 above Max32.
    EXPECT_EQ(BudgetFromSeconds(2147483), 2147483000);
    EXPECT_EQ(BudgetFromSeconds(2147484), Max32); // 1000 * N would wrap in 32 bits
    EXPECT_EQ(BudgetFromSeconds(std::numeric_limits<int64_t>::min()), Min32);
}

// Budget, remaining clock and limit are all in milliseconds. The limit is 64 bits wide because
// four times a large budget exceeds 32 bits.
struct HardLimitCase {
    const char* name;
    int32_t budget;
    int64_t remaining;
    int64_t limit;
};

// The rows fit the smaller of four budgets and an eighth of the clock, raised to the budget if it
// falls below. With 1000 and 20000 that is min(4000, 2500) = 2500; with 1000 and 4000 the eighth
// is only 500, so the budget of 1000 wins. The same floor keeps -25 from becoming -100 or less.
const HardLimitCase hardLimitCases[] = {
    {"FourBudgets", 1000, 60000, 4000},              // a sixtieth of the clock: 4 of 7.5 s
    {"FourBudgetsOnAShortClock", 400, 40000, 1600},  // a hundredth: 1.6 of 5 s
    {"AnEighthOfTheClock", 1000, 20000, 2500},       // a budget larger than the clock rule gives
    {"NeverBelowTheBudget", 1000, 4000, 1000},
    {"EmptyClock", 0, 0, 0},
    {"NegativeClockKeepsTheBudget", -25, -2500, -25},
    {"HugeClock", Max32, int64_t{1} << 43, int64_t{Max32} * 4},
};

class HardLimitForClockCase : public ::testing::TestWithParam<HardLimitCase> {};

TEST_P(HardLimitForClockCase, FollowsTheRule) {
    EXPECT_EQ(HardLimitForClock(GetParam().budget, GetParam().remaining), GetParam().limit);
}

INSTANTIATE_TEST_SUITE_P(Time, HardLimitForClockCase, ::testing::ValuesIn(hardLimitCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The settings are globals, so each call must overwrite what the previous one left; the order here
// would expose a stale hard limit.
TEST(TimeSettings, EachWayOfSettingTimeSetsBothLimits) {
    UseClockBudget(BudgetFromClock(6000), 60000);
    EXPECT_EQ(timeBudget, 1000);
    EXPECT_EQ(hardLimitMs, 4000);
    EXPECT_EQ(remainingClockMs, 60000);
    UseMoveTime(BudgetFromSeconds(5));
    EXPECT_EQ(timeBudget, 5000);
    // The reserve is capped at 50 ms, so 5000 leaves 4950.
    EXPECT_EQ(hardLimitMs, 4950);
    UseNoTimeLimit();
    EXPECT_EQ(timeBudget, DepthOnlyBudget);
    EXPECT_EQ(hardLimitMs, NoHardLimit);
    // An explicit budget replaces DepthOnlyBudget but still sets no hard limit.
    UseNoTimeLimit(Max32);
    EXPECT_EQ(timeBudget, Max32);
    EXPECT_EQ(hardLimitMs, NoHardLimit);
    // Puts the default back so that later tests do not inherit Max32 as their budget.
    UseNoTimeLimit();
}

// Time stands still until a test assigns this. It is not reset between tests, so each test that
// uses it sets its own start.
int64_t fakeNow = 0;
int64_t FakeClock() {
    return fakeNow;
}

class Deadline : public ::testing::Test {
  protected:
    void SetUp() override { SetClockSource(FakeClock); }
    // Both are globals that outlive the fixture; a null source brings back the real clock.
    void TearDown() override {
        SetClockSource(nullptr);
        timeBudget = 0;
    }
};

struct DeadlineCase {
    const char* name;
    int64_t start;
    int32_t budget;
};

// Starts where the millisecond count no longer fits 32 bits, or wraps them, must not matter.
const DeadlineCase deadlineCases[] = {
    {"Zero", 0, 100},
    {"Just below the 32-bit signed limit", int64_t{Max32} - 10, 100},
    {"Across the 32-bit unsigned wrap", (int64_t{1} << 32) - 50, 100},
    {"Long budget across the signed wrap", int64_t{Max32} - 1000, DepthOnlyBudget},
    {"Near the largest budget", 5, Max32},
};

// Deadline is not parameterised, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class DeadlineCaseTest : public Deadline, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(DeadlineCaseTest, ReachedExactlyWhenTheBudgetHasElapsed) {
    const DeadlineCase& c = GetParam();
    timeBudget = c.budget;
    fakeNow = c.start;
    // The start is taken from the clock here, so fakeNow must already hold it.
    StartDeadline();
    EXPECT_FALSE(DeadlineReached());
    // One millisecond short of the budget. The sum is done in 64 bits because start is int64_t:
    // 2147483637 + 99 passes Max32 without wrapping.
    fakeNow = c.start + c.budget - 1;
    EXPECT_FALSE(DeadlineReached());
    fakeNow = c.start + c.budget;
    EXPECT_TRUE(DeadlineReached());
    fakeNow = c.start + c.budget + 100000;
    EXPECT_TRUE(DeadlineReached());
}

INSTANTIATE_TEST_SUITE_P(Clock, DeadlineCaseTest, ::testing::ValuesIn(deadlineCases),
                         [](const auto& c) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so spaces and hyphens are dropped. The results must stay
                             // unique within the suite.
                             std::string name;
                             for (const char* p = c.param.name; *p; ++p)
                                 if (*p != ' ' && *p != '-') name += *p;
                             return name;
                         });

TEST_F(Deadline, BudgetOfZeroOrLessIsReachedAtOnce) {
    fakeNow = 777;
    // No time passes between start and check, so elapsed time is 0, which already meets a budget
    // of 0 or less. Min32 checks that the comparison keeps its sign.
    for (int32_t budget : {0, -1, Min32}) {
        timeBudget = budget;
        StartDeadline();
        EXPECT_TRUE(DeadlineReached()) << budget;
    }
}

TEST_F(Deadline, ThinkingClockGivesSecondsAndElapsedMilliseconds) {
    fakeNow = 123456789;
    StartThinkingClock();
    // The start is kept in seconds as a double, while the elapsed time below must still come back
    // as exact whole milliseconds.
    EXPECT_DOUBLE_EQ(searchStartTime, 123456.789);
    fakeNow += 1234;
    EXPECT_EQ(ThinkingMilliseconds(), 1234);
}

TEST(Clock, RealClockIsMonotonic) {
    SetClockSource(nullptr);
    const int64_t first = ReadMilliseconds();
    const int64_t second = ReadMilliseconds();
    // Equality is allowed because both reads can fall within the same millisecond.
    EXPECT_GE(second, first);
}

// The reserve for the way to the GUI grows with the time up to its cap, and never turns a time
// into a negative one.
struct MoveTimeCase {
    int64_t moveMs;
    int64_t hardLimit;
};

// The reserve is a fifth in whole milliseconds, at most 50: 4 / 5 is 0, so 4 stays 4, while 5
// loses 1. At 250 the fifth reaches the cap, so 251 gives 201.
TEST(MoveTimeHardLimit, KeepsAFifthBackUpTo50Milliseconds) {
    const MoveTimeCase cases[] = {
        {-4, -4},
        {0, 0},
        {1, 1},
        {4, 4},
        {5, 4},
        {100, 80},
        {250, 200},
        {251, 201},
        {1000, 950},
        {5000, 4950},
        {33554432, 33554382},
        {2147483647, 2147483597},
    };
    for (const MoveTimeCase& c : cases)
        EXPECT_EQ(MoveTimeHardLimit(c.moveMs), c.hardLimit) << c.moveMs;
}

} // namespace
