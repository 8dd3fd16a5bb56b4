#include "search/time_control.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include "search/driver.h"

int32_t timeBudget = 0;
int32_t searchStartMs = 0;
int32_t searchDeadline = 0;
int64_t hardLimitMs = NoHardLimit;
int64_t remainingClockMs = 0;

namespace {

// The hard limit under a clock, in budgets. Measured on 18 positions (openings, middlegames,
// endgames) at budgets from 0.25 s to 2 s with the soft rule alone: a search ended at a median
// 2.2 budgets, nine in ten by 4.5, the longest at 15, because the iteration that starts just
// before the budget runs out takes a median 4.4 times as long as all the iterations before it.
// At four budgets six searches in seven still end by the soft rule, exactly as before; the
// others lose an iteration that would have overrun by far.
constexpr int64_t HardLimitBudgets = 4;
// The largest share of the remaining clock one move may take: each move leaves at least seven
// eighths of what was there, so even a run of moves stopped at the hard limit cannot empty the
// clock. It is reached only with a large budget multiple (a budget is a sixtieth or a hundredth
// of the clock), so it is the backstop, not the rule.
constexpr int64_t ClockShareDivisor = 8;

// The share of the increment that the budget takes, in eighths. Measured in 129 moves at 2 min
// + 1 s against HoiChess: a move takes 2.38 of its soft budgets on average (the iteration that
// starts just before the budget runs out is finished), so the clock rule alone spends a
// sixtieth of the clock at about 2.4 times that rate and settles where that equals the
// increment, some 25 increments on the clock, unused to the end of the game. Half the increment
// in the budget costs about 1.2 increments a move, slightly more than arrives: the clock sinks
// slowly to about ten increments, where the eighth-of-the-clock limit holds it (replayed over
// those moves' measured overruns: 92 % of the clock used in a 60-move game, 95 % in a 90-move
// one, against 76 % and 80 % without).
constexpr int64_t IncrementShareEighths = 4;
// Moves to go: the moves left are counted twice over, the measured overrun, plus two moves' worth
// kept in hand, and never more than the sixty of the game-long rule. Replayed on the same
// overruns at 40 moves in 1 min, a session ends with about 2.5 s left, its last moves getting
// some 0.3 s each; counting them once emptied the clock to half a second, at the eighth.
constexpr int64_t MovesToGoWeight = 2;
constexpr int64_t MovesToGoReserve = 2;
constexpr int64_t LongestPlan = 60;

// The hard limit in force for the current search.
int64_t searchHardLimit = NoHardLimit;

int64_t (*clockSource)() = nullptr;

// The clock values the two starts were taken at, kept in 64 bits: elapsed time is always a
// difference against these, never a comparison with a 32-bit value that may have wrapped.
int64_t deadlineStartClock = 0;
int64_t thinkingStartClock = 0;
// Where the soft budget counts from: the start of the search, or of the ponder search it was.
int64_t budgetStartClock = 0;

int64_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int32_t Saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

void ResetTimeControl() {
    timeBudget = 0;
    hardLimitMs = NoHardLimit;
    remainingClockMs = 0;
    searchHardLimit = NoHardLimit;
    searchStartMs = 0;
    searchDeadline = 0;
    deadlineStartClock = 0;
    thinkingStartClock = 0;
    budgetStartClock = 0;
}

int32_t BudgetFromClock(int64_t centiseconds) {
    // Keep the product inside 64 bits; anything beyond this is saturated anyway.
    constexpr int64_t Limit = int64_t{1} << 40;
    if (centiseconds > Limit) centiseconds = Limit;
    if (centiseconds < -Limit) centiseconds = -Limit;
    // With 45 seconds or more left plan for about sixty more moves, below that for a hundred:
    // a short clock must not be spent on a few moves.
    if (centiseconds >= 4500) return Saturate(10 * centiseconds / 60);
    return Saturate(10 * centiseconds / 100);
}

int32_t BudgetFromSeconds(int64_t seconds) {
    constexpr int64_t Limit = int64_t{1} << 40;
    if (seconds > Limit) seconds = Limit;
    if (seconds < -Limit) seconds = -Limit;
    return Saturate(1000 * seconds);
}

int64_t HardLimitForClock(int32_t budgetMs, int64_t remainingMs) {
    const int64_t share = remainingMs / ClockShareDivisor;
    int64_t limit = HardLimitBudgets * budgetMs;
    if (limit > share) limit = share;
    return limit > budgetMs ? limit : budgetMs;
}

void UseClockBudget(int32_t budgetMs, int64_t remainingMs) {
    timeBudget = budgetMs;
    remainingClockMs = remainingMs;
    hardLimitMs = HardLimitForClock(budgetMs, remainingMs);
}

TimePlan PlanForClock(const ClockState& clock) {
    constexpr int64_t Limit = int64_t{10} << 40; // the largest clock "time" passes on
    const int64_t remaining =
        clock.remainingMs > Limit ? Limit : clock.remainingMs < -Limit ? -Limit : clock.remainingMs;
    const int64_t increment =
        clock.incrementMs > Limit ? Limit : clock.incrementMs < 0 ? 0 : clock.incrementMs;
    TimePlan plan;
    if (increment == 0 && clock.movesToGo <= 0) {
        // The game-long rule, to the millisecond: it counts centiseconds.
        plan.budgetMs = BudgetFromClock(remaining / 10);
        plan.hardLimitMs = HardLimitForClock(plan.budgetMs, remaining);
        return plan;
    }
    int64_t budget = 0;
    if (clock.movesToGo > 0) {
        int64_t moves = MovesToGoWeight * clock.movesToGo + MovesToGoReserve;
        if (moves > LongestPlan) moves = LongestPlan;
        budget = remaining / moves;
    } else {
        budget = BudgetFromClock(remaining / 10);
    }
    budget += increment * IncrementShareEighths / 8;
    // The increment comes only after the move: what one move may take is measured against the
    // clock as it stands, so the budget, like the hard limit, stays within an eighth of it. Here
    // the eighth is reached (the clock rule alone never gets there), and the GUI charges the
    // whole way of the answer: stopped at exactly an eighth, xboard logged moves up to 3 ms over
    // it at 2 min + 1 s. The reserve of a fixed time per move is kept back for that.
    const int64_t share = MoveTimeHardLimit(remaining / ClockShareDivisor);
    if (budget > share) budget = share;
    plan.budgetMs = Saturate(budget);
    const int64_t limit = HardLimitForClock(plan.budgetMs, remaining);
    plan.hardLimitMs = limit < share ? limit : share;
    return plan;
}

TimePlan PlanForMoveTime(int32_t moveMs) {
    return TimePlan{moveMs, MoveTimeHardLimit(moveMs)};
}

TimePlan LessOverhead(TimePlan plan, int64_t overheadMs) {
    if (overheadMs <= 0) return plan;
    plan.budgetMs = Saturate(int64_t{plan.budgetMs} - overheadMs);
    if (plan.hardLimitMs != NoHardLimit) plan.hardLimitMs -= overheadMs;
    return plan;
}

void UsePlan(const TimePlan& plan) {
    timeBudget = plan.budgetMs;
    hardLimitMs = plan.hardLimitMs;
}

void UseClock(const ClockState& clock, int64_t overheadMs) {
    UsePlan(LessOverhead(PlanForClock(clock), overheadMs));
    remainingClockMs = clock.remainingMs;
}

int64_t MoveTimeHardLimit(int64_t moveMs) {
    constexpr int64_t LargestReserve = 50;
    if (moveMs <= 0) return moveMs;
    const int64_t reserve = moveMs / 5 < LargestReserve ? moveMs / 5 : LargestReserve;
    return moveMs - reserve;
}

void UseMoveTime(int32_t budgetMs) {
    timeBudget = budgetMs;
    hardLimitMs = MoveTimeHardLimit(budgetMs);
}

void UseNoTimeLimit(int32_t budgetMs) {
    timeBudget = budgetMs;
    hardLimitMs = NoHardLimit;
}

int64_t ReadMilliseconds() {
    return clockSource != nullptr ? clockSource() : MonotonicMilliseconds();
}

void SetClockSource(int64_t (*source)()) {
    clockSource = source;
}

void StartDeadline() {
    deadlineStartClock = ReadMilliseconds();
    budgetStartClock = deadlineStartClock;
    searchStartMs = static_cast<int32_t>(static_cast<uint32_t>(deadlineStartClock));
    searchDeadline = static_cast<int32_t>(static_cast<uint32_t>(deadlineStartClock + timeBudget));
    searchHardLimit = hardLimitMs;
}

bool DeadlineReached() {
    return ReadMilliseconds() - budgetStartClock >= timeBudget;
}

bool StartDeadlineAtPonderHit(bool countPonderTime) {
    const int64_t now = ReadMilliseconds();
    const int64_t ponderStart = budgetStartClock;
    deadlineStartClock = now;
    if (!countPonderTime) budgetStartClock = now;
    searchStartMs = static_cast<int32_t>(static_cast<uint32_t>(now));
    searchDeadline = static_cast<int32_t>(static_cast<uint32_t>(budgetStartClock + timeBudget));
    searchHardLimit = hardLimitMs;
    return countPonderTime && now - ponderStart >= timeBudget;
}

bool HardLimitReached() {
    if (searchHardLimit == NoHardLimit) return false;
    return ReadMilliseconds() - deadlineStartClock >= searchHardLimit;
}

void StartThinkingClock() {
    thinkingStartClock = ReadMilliseconds();
    searchStartTime = static_cast<double>(thinkingStartClock) / 1000.0;
}

int64_t ThinkingMilliseconds() {
    return ReadMilliseconds() - thinkingStartClock;
}
