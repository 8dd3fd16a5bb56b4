// Deep perft counts: a few seconds each in an optimised build, far longer with sanitizers, so
// they carry the CTest label "slow" and stay out of the everyday test run.
#include <gtest/gtest.h>

#include <ostream>
#include <cstdint>
#include <string>

#include "position/perft.h"
#include "support/test_support.h"

namespace {

struct DeepCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes;
};

const DeepCase deepCases[] = {
    {"StartDepth6", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324},
    {"KiwipeteDepth5", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5,
     193690690},
    {"RookEndgameDepth6", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 11030083},
    {"PromotionsDepth5", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5,
     15833292},
    {"MiddlegameDepth5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194},
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class DeepPerft : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepPerft, MatchesThePublishedCount) {
    SetUpEngine(GetParam().fen);
    EXPECT_EQ(Perft(GetParam().depth, false), GetParam().nodes);
}

INSTANTIATE_TEST_SUITE_P(Published, DeepPerft, ::testing::ValuesIn(deepCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
