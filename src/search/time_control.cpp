#include "search/time_control.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include "search/driver.h"

int32_t timeBudget = 0;
int32_t searchStartMs = 0;
int32_t searchDeadline = 0;

namespace {

int64_t (*clockSource)() = nullptr;

// The clock values the two starts were taken at, kept in 64 bits: elapsed time is always a
// difference against these, never a comparison with a 32-bit value that may have wrapped.
int64_t deadlineStartClock = 0;
int64_t thinkingStartClock = 0;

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
    searchStartMs = 0;
    searchDeadline = 0;
    deadlineStartClock = 0;
    thinkingStartClock = 0;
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

int64_t ReadMilliseconds() {
    return clockSource != nullptr ? clockSource() : MonotonicMilliseconds();
}

void SetClockSource(int64_t (*source)()) {
    clockSource = source;
}

void StartDeadline() {
    deadlineStartClock = ReadMilliseconds();
    searchStartMs = static_cast<int32_t>(static_cast<uint32_t>(deadlineStartClock));
    searchDeadline = static_cast<int32_t>(static_cast<uint32_t>(deadlineStartClock + timeBudget));
}

bool DeadlineReached() {
    return ReadMilliseconds() - deadlineStartClock >= timeBudget;
}

void StartThinkingClock() {
    thinkingStartClock = ReadMilliseconds();
    searchStartTime = static_cast<double>(thinkingStartClock) / 1000.0;
}

int64_t ThinkingMilliseconds() {
    return ReadMilliseconds() - thinkingStartClock;
}
