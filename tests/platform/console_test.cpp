// The hard limit under a fixed time per move: the reserve for the way to the GUI grows with the
// time up to its cap, and never turns a time into a negative one.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/console.h"

namespace {

struct MoveTimeCase {
    int64_t moveMs;
    int64_t hardLimit;
};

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
