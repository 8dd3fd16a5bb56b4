// A new game clears what the search keeps from one game to the next.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/test_moves.h"
#include "search/game.h"
#include "search/ordering.h"
#include "support/test_support.h"
#include "tables/lines.h"
#include "tables/transposition.h"

namespace {

TEST(NewGame, ClearsHistoryCreditAndTheLineCountAndSetsUpTheStartPosition) {
    SetUpEngine("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
    historyTable[White][Sq("e2")][Sq("e4")] = 77;
    nrPathMoves = 7;

    const std::string output = CaptureOutput(NewGame);

    const uint16_t* history = &historyTable[0][0][0];
    EXPECT_TRUE(std::all_of(history, history + sizeof historyTable / sizeof *history,
                            [](uint16_t v) { return v == 0; }));
    EXPECT_EQ(nrPathMoves, 0);
    EXPECT_EQ(pieceCount[White], 16);
    EXPECT_EQ(pieceCount[Black], 16);
    // The table settings follow the position's set-up.
    EXPECT_NE(output.find("transposition"), std::string::npos) << output;
}

} // namespace
