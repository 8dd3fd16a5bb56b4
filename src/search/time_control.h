// search/time_control.h — the time budget of the next search and the deadline of the current
// one. The clock is monotonic milliseconds, so elapsed time is a plain difference.
#pragma once

#include <cstdint>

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

// Monotonic wall clock in milliseconds; tests may replace the source (nullptr restores the real
// clock).
int64_t ReadMilliseconds();
void SetClockSource(int64_t (*source)());

// Start of a search: remembers the clock for the deadline test.
void StartDeadline();
// True when the milliseconds elapsed since StartDeadline have reached timeBudget (a budget of 0
// or less is reached at once). Tested before each iteration only.
bool DeadlineReached();

// The zero point of the thinking output (sets searchStartTime, declared in driver.h), and the
// milliseconds elapsed since then, each from one clock reading.
void StartThinkingClock();
int64_t ThinkingMilliseconds();
