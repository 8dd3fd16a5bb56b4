// search/time_control.h — the time budget of the next search and the deadline of the current
// one: the soft budget, after which no iteration starts, and the hard limit, at which a search
// stops inside its iteration. The clock is monotonic milliseconds, so elapsed time is a plain
// difference.
#pragma once

#include <cstdint>
#include <limits>

extern int32_t timeBudget; // milliseconds the next search may use before it starts no iteration
// The start and the deadline of the current search in 32 bits, wrapping. Informational only: the
// deadline test measures the elapsed time as a 64-bit difference and never compares with these.
extern int32_t searchStartMs;
extern int32_t searchDeadline;

// No budget and no search started, as in a fresh process; the clock source stays.
void ResetTimeControl();

// Budget in milliseconds from the engine's remaining clock in centiseconds ("time"): a sixtieth
// of the remaining time from 45 seconds on, a hundredth below. Computed in 64 bits and saturated
// to the 32-bit range, so a huge or negative clock cannot wrap into a sensible-looking budget.
int32_t BudgetFromClock(int64_t centiseconds);
// Budget from "st" seconds per move, saturated likewise.
int32_t BudgetFromSeconds(int64_t seconds);
constexpr int32_t DepthOnlyBudget = 33554432; // "sd": in effect no time limit

// The hard limit of the next search in milliseconds since its start; NoHardLimit never stops it.
constexpr int64_t NoHardLimit = std::numeric_limits<int64_t>::max();
extern int64_t hardLimitMs;
// The engine's own remaining clock in milliseconds as the last clock budget was set from it.
extern int64_t remainingClockMs;

// The hard limit for a clock budget: a few budgets, but never more than a fixed share of the
// remaining clock, and never below the budget itself.
int64_t HardLimitForClock(int32_t budgetMs, int64_t remainingMs);

// The hard limit for a fixed time per move ("st", "movetime"), in milliseconds. The GUI times
// the whole answer, from its command to the move it reads, and a GUI that enforces the time per
// move (Cute Chess does, with no margin unless told) forfeits an engine that is one
// millisecond late. Stopped at exactly the time, the answer came 0 to 6 ms late on an idle
// machine and up to 9 ms late at a load of 21 on 15 cores (the capture search looks at the clock
// every 16384 nodes, about 8 ms, and the statistics follow): a fifth of the time, at most 50 ms,
// is kept back for that. A time of 0 or less stays as it is.
int64_t MoveTimeHardLimit(int64_t moveMs);

// The three ways a front end sets up the time of the next searches; each sets timeBudget and
// hardLimitMs. By a clock: the budget (BudgetFromClock for "time") and the remaining clock in
// milliseconds give the hard limit. By a fixed time per move ("st", "movetime"): the budget is
// the whole time, the hard limit MoveTimeHardLimit of it. By depth only ("sd"): no hard limit,
// and DepthOnlyBudget unless the caller gives another soft budget.
void UseClockBudget(int32_t budgetMs, int64_t remainingMs);
void UseMoveTime(int32_t budgetMs);
void UseNoTimeLimit(int32_t budgetMs = DepthOnlyBudget);

// A clock as the protocols describe it before a move: the time left (milliseconds), the
// increment that arrives once the move is made, and the moves left to the next time control (0:
// the clock must last the whole game).
struct ClockState {
    int64_t remainingMs = 0;
    int64_t incrementMs = 0;
    int32_t movesToGo = 0;
};

// The soft budget and the hard limit of one search, in milliseconds.
struct TimePlan {
    int32_t budgetMs = 0;
    int64_t hardLimitMs = 0;
};

// The plan for a clock. With no increment and no moves to go, exactly BudgetFromClock of the
// time left and HardLimitForClock. Moves to go share the clock over the moves left to the
// control instead of sixty; an increment adds a share of itself. Budget and hard limit never
// exceed an eighth of the time left before the increment arrives, less the reserve of
// MoveTimeHardLimit for the way to the GUI.
TimePlan PlanForClock(const ClockState& clock);
// The plan for a fixed time per move: the whole time as the budget, MoveTimeHardLimit of it.
TimePlan PlanForMoveTime(int32_t moveMs);
// Takes the time the GUI loses between the engine and the board off a plan's budget and hard
// limit alike; 0 or less leaves the plan as it is.
TimePlan LessOverhead(TimePlan plan, int64_t overheadMs);
// Sets timeBudget and hardLimitMs from a plan (remainingClockMs from the clock, when there is one).
void UsePlan(const TimePlan& plan);
void UseClock(const ClockState& clock, int64_t overheadMs = 0);

// Monotonic wall clock in milliseconds; tests may replace the source (nullptr restores the real
// clock).
int64_t ReadMilliseconds();
void SetClockSource(int64_t (*source)());

// Start of a search: remembers the clock for the deadline tests, and the hard limit that holds
// for this search (a later "time" command changes only the next one).
void StartDeadline();
// True when the milliseconds elapsed since StartDeadline have reached timeBudget (a budget of 0
// or less is reached at once). Tested before each iteration only.
bool DeadlineReached();
// A ponder search has become the search for the engine's move (its expected reply was played):
// from now on it runs under the budget and the hard limit set since it started, the hard limit
// counted from now, the opponent's move. The soft budget counts from now too, or, with
// countPonderTime, from the start of the ponder search; the answer is then whether the budget is
// already spent.
bool StartDeadlineAtPonderHit(bool countPonderTime);
// True when the search has reached its hard limit; without one the clock is not even read.
bool HardLimitReached();

// The zero point of the thinking output (sets searchStartTime, declared in driver.h), and the
// milliseconds elapsed since then, each from one clock reading.
void StartThinkingClock();
int64_t ThinkingMilliseconds();
