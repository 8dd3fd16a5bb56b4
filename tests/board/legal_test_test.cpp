// NoLegalMove: mate and stalemate without a move list, in agreement with the full generator.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/test_moves.h"
#include "support/test_support.h"

namespace {

// Asks NoLegalMove whether the side to move is stuck and holds the answer against the full move
// list, so that the two independent rule checks cannot drift apart. The flag and the check count
// together name the outcome: 1 with a check is mate, 1 without is stalemate. A second table takes
// positions that survive by a single move and pins down that move and its flags. The last test
// watches the count of outstanding move lists.
struct LegalCase {
    const char* name;
    const char* fen;
    uint8_t noLegalMove;
    uint8_t checks;
};

// Neighbouring rows often differ in one detail that flips the result. With d3 as the en passant
// square, Black answers the check from d4 by e4d3; with the field set to "-" the same board is
// mate. In the stalemate with the rook on h4, c4d3 would clear both pawns from the fourth rank and
// expose the king on a4; without that rook the capture is legal.
const LegalCase legalCases[] = {
    {"StartPosition", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
    {"BackRankMate", "4k3/8/8/8/8/8/5PPP/4r1K1 w - - 0 1", 1, 1},
    {"BackRankCheckAnsweredByCapture", "4k3/8/8/8/8/8/5PPP/1R2r1K1 w - - 0 1", 0, 1},
    {"Stalemate", "k7/8/8/8/8/8/5q2/7K w - - 0 1", 1, 0},
    {"SmotheredMate", "6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", 1, 1},
    {"BlockByATwoStepPush", "4k3/8/8/7r/K6r/7r/4P3/8 w - - 0 1", 0, 1},
    {"PinnedBishopCannotBlock", "q3k3/8/8/8/8/6p1/6B1/r6K w - - 0 1", 1, 1},
    {"UnpinnedBishopBlocks", "4k3/8/8/8/8/6p1/6B1/r6K w - - 0 1", 0, 1},
    {"EnPassantIsTheOnlyEscape", "8/1B6/R7/4k3/3Pp3/2K5/8/5R2 b - d3 0 1", 0, 1},
    {"MateWithoutTheEnPassantRight", "8/1B6/R7/4k3/3Pp3/2K5/8/5R2 b - - 0 1", 1, 1},
    {"DoubleCheckMate", "4r2k/8/8/8/8/3n4/3P1P2/3QKB2 w - - 0 1", 1, 2},
    {"OnlyAPawnCapture", "4k3/8/8/8/8/pb6/P2n4/K7 w - - 0 1", 0, 0},
    {"StalemateWhenEnPassantWouldExposeTheKing", "8/8/8/8/k1pP3R/2B5/1R6/1N4K1 b - d3 0 1", 1, 0},
    {"EnPassantFreesTheStalematedSide", "8/8/8/8/k1pP4/2B5/1R6/1N4K1 b - d3 0 1", 0, 0},
    // The king boxed in, a rook pinned along a diagonal: each of the other pieces alone frees it.
    {"PinnedRookStalemate", "7k/8/8/4b3/8/8/1R1n4/K1n5 w - - 0 1", 1, 0},
    {"PinnedQueenMovesAlongThePin", "7k/8/8/4b3/8/8/1Q1n4/K1n5 w - - 0 1", 0, 0},
    {"OnlyAKnightMoves", "7k/8/8/4b3/8/8/1R1n4/K1n4N w - - 0 1", 0, 0},
    {"OnlyAPawnPush", "7k/8/8/4b3/7P/8/1R1n4/K1n5 w - - 0 1", 0, 0},
    {"BlockedPawnStalemate", "7k/8/8/4b2p/7P/8/1R1n4/K1n5 w - - 0 1", 1, 0},
    // The checker is in reach of a pinned knight, or of a rook behind the king on the line.
    {"PinnedKnightCannotTakeTheChecker", "k7/8/8/8/8/5bp1/6N1/4r2K w - - 0 1", 1, 1},
    {"UnpinnedKnightTakesTheChecker", "k7/8/8/8/8/6p1/6N1/4r2K w - - 0 1", 0, 1},
    {"RookBehindTheKingCannotTakeTheChecker", "7k/8/8/8/8/8/3PPP2/r3K1R1 w - - 0 1", 1, 1},
};

void PrintTo(const LegalCase& c, std::ostream* os) { *os << c.name; }

class NoLegalMoveCase : public ::testing::TestWithParam<LegalCase> {};

TEST_P(NoLegalMoveCase, AgreesWithTheGenerator) {
    const LegalCase& c = GetParam();
    SetUpEngine(c.fen);
    EXPECT_EQ(NoLegalMove(), c.noLegalMove);
    // Read before AllMoves runs, so the count is the one NoLegalMove left behind.
    EXPECT_EQ(checkCount, c.checks) << "the record describes the position afterwards";
    // Compared in both directions: an empty list must give 1, and a list with moves must not.
    EXPECT_EQ(AllMoves().empty(), c.noLegalMove == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoLegalMoveCase, ::testing::ValuesIn(legalCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The positions above that hang on one move: the generator lists exactly that move.
struct OnlyMoveCase {
    const char* name;
    const char* fen;
    const char* move;
    // Compared for equality, so an en passant move must carry Capture as well as EnPassant, and no
    // further flag.
    uint8_t flags;
};

// In the first row the rooks on h5 and h3 deny the king the ranks beside it while the one on h4
// gives check; e2e3 would leave the fourth rank open, so the double push is the whole list.
const OnlyMoveCase onlyMoveCases[] = {
    {"TwoStepBlock", "4k3/8/8/7r/K6r/7r/4P3/8 w - - 0 1", "e2e4", DoublePush},
    {"EnPassantEvasion", "8/1B6/R7/4k3/3Pp3/2K5/8/5R2 b - d3 0 1", "e4d3", EnPassant | Capture},
    {"PawnCapture", "4k3/8/8/8/8/pb6/P2n4/K7 w - - 0 1", "a2b3", Capture},
    {"EnPassantWithTheRankClear", "8/8/8/8/k1pP4/2B5/1R6/1N4K1 b - d3 0 1", "c4d3",
     EnPassant | Capture},
};

void PrintTo(const OnlyMoveCase& c, std::ostream* os) { *os << c.name; }

class OnlyMove : public ::testing::TestWithParam<OnlyMoveCase> {};

TEST_P(OnlyMove, IsTheWholeList) {
    SetUpEngine(GetParam().fen);
    const std::vector<Move> moves = AllMoves();
    // Ends the test before moves[0] is read from an empty list, and prints the moves found when
    // the count is wrong.
    ASSERT_EQ(moves.size(), 1u) << ::testing::PrintToString(Names(moves));
    EXPECT_EQ(Coord(moves[0]), GetParam().move);
    EXPECT_EQ(moves[0].flags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlyMove, ::testing::ValuesIn(onlyMoveCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(NoLegalMove, AllocatesNothing) {
    SetUpEngine();
    const uint16_t lists = nrMoveLists;
    NoLegalMove();
    // nrMoveLists rises with an allocation and falls with a release, so an equal value means no
    // list is left outstanding.
    EXPECT_EQ(nrMoveLists, lists);
}

}  // namespace
