// Perft: leaf counts of the legal move tree against published counts, and invariant-checked
// walks. The counts test generation and make/unmake together: a single wrong move anywhere in
// the tree changes them.
#include <gtest/gtest.h>

#include <ostream>
#include <cstdint>
#include <string>

#include "position/consistency.h"
#include "position/perft.h"
#include "position/setup.h"
#include "board/test_moves.h"
#include "eval/eval_tables.h"
#include "position/make_move.h"
#include "support/test_support.h"

namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes;
    // One ply less, for unoptimised (sanitizer) builds, where the full depth takes too long.
    uint64_t shallowNodes;
};

const PerftCase perftCases[] = {
    {"Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609, 197281},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603,
     97862},
    {"RookEndgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624, 43238},
    {"Promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333,
     9467},
    {"Middlegame", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487, 62379},
    {"IllegalEnPassantKingOnRank", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888, 185429},
    {"IllegalEnPassantDiagonalPin", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 6, 1015133, 135655},
    {"EnPassantGivesCheck", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467, 206379},
    {"ShortCastlingGivesCheck", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072, 120330},
    {"LongCastlingGivesCheck", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711, 141077},
    {"CastlingRightsLostByCaptures", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206, 27826},
    {"CastlingPreventedByAttacks", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476, 50509},
    {"PromoteOutOfCheck", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001, 266199},
    {"DiscoveredCheck", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658, 31961},
    {"PromoteToGiveCheck", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 6, 217342, 38983},
    {"UnderPromoteToGiveCheck", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683, 18135},
    {"SelfStalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217, 382},
    {"StalemateAndCheckmate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584, 43261},
    {"DoubleCheck", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527, 6559},
};

#ifdef __OPTIMIZE__
constexpr bool optimised = true;
#else
constexpr bool optimised = false;
#endif

void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }

class PerftCount : public ::testing::TestWithParam<PerftCase> {};

TEST_P(PerftCount, MatchesThePublishedCount) {
    const PerftCase& c = GetParam();
    SetUpEngine(c.fen);
    const uint16_t lists = nrMoveLists;
    if (optimised)
        EXPECT_EQ(Perft(c.depth, false), c.nodes);
    else
        EXPECT_EQ(Perft(c.depth - 1, false), c.shallowNodes);
    EXPECT_EQ(nrMoveLists, lists);
    EXPECT_EQ(gamePly, setUpPly); // the set-up position stands at its fifty-move count
}

// At every node of a shallow walk: the position is consistent (lists, key, sums, generators
// agree), every move leaves the mover's king safe and every takeback restores the position.
TEST_P(PerftCount, InvariantsHoldAtEveryNode) {
    const PerftCase& c = GetParam();
    SetUpEngine(c.fen);
    CaptureOutput(BuildEvalTables);
    SetConsistencyBaseline();
    const int depth = optimised ? 3 : 2;
    uint64_t nodes = 0;
    std::string why;
    EXPECT_TRUE(CheckedPerft(depth, &nodes, &why)) << why;
    SetUpEngine(c.fen);
    EXPECT_EQ(nodes, Perft(depth, false));
}

INSTANTIATE_TEST_SUITE_P(Published, PerftCount, ::testing::ValuesIn(perftCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Making every last-ply move gives the same counts as counting the lists.
TEST(PerftFull, MakingTheLastPlyCountsTheSame) {
    SetUpEngine("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_EQ(Perft(3, true), 97862u);
    EXPECT_EQ(Perft(0, false), 1u);
}

// A consistency check that misses real faults is worth nothing: break the position and see it
// refused.
TEST(PositionIsConsistent, NoticesBrokenFigures) {
    std::string why;
    SetUpEngine();
    CaptureOutput(BuildEvalTables);
    SetConsistencyBaseline();
    ASSERT_TRUE(PositionIsConsistent(&why)) << why;

    keyHistory[0].key0 ^= 1;
    EXPECT_FALSE(PositionIsConsistent(&why));
    keyHistory[0].key0 ^= 1;

    placementSum[White] = static_cast<int16_t>(placementSum[White] + 1);
    EXPECT_FALSE(PositionIsConsistent(&why));
    placementSum[White] = static_cast<int16_t>(placementSum[White] - 1);

    pieceIndex[Sq("e2")] = 3;
    EXPECT_FALSE(PositionIsConsistent(&why));
    pieceIndex[Sq("e2")] = 12;

    castlingRights[0] = 15;
    board[Sq("h1")] = Empty;  // a right without its rook, and a list entry without its piece
    EXPECT_FALSE(PositionIsConsistent(&why));
    board[Sq("h1")] = Rook | White;
    EXPECT_TRUE(PositionIsConsistent(&why)) << why;
}

}  // namespace
