// search/time_control.h — the time budget of the next search and the deadline of the current
// one. The clock is monotonic milliseconds, so elapsed time is a plain difference.
#pragma once

#include <cstdint>

extern int32_t timeBudget;  // milliseconds the next search may use before it starts no iteration
extern int32_t searchStartMs;
extern int32_t searchDeadline;

// Budget in milliseconds from the engine's remaining clock in centiseconds ("time").
int32_t BudgetFromClock(int64_t centiseconds);
// Budget from "st" seconds per move.
int32_t BudgetFromSeconds(int64_t seconds);
constexpr int32_t DepthOnlyBudget = 33554432;  // "sd": in effect no time limit

// Monotonic wall clock in milliseconds; tests may replace the source.
int64_t ReadMilliseconds();
void SetClockSource(int64_t (*source)());

void StartDeadline();
bool DeadlineReached();
