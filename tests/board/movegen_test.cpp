// The full legal generator: exact list orders, field values and statistics.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/test_moves.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Entries 0 to 3 are knight moves and 4 to 19 pawn moves in pairs, so after the knights an odd
// index is a two-step push: 4 is a2a3 with flags 0, 5 is a2a4 with DoublePush. A change in
// generation order fails here even if the set of moves stays right.
TEST(GenerateMoves, StartPositionOrderFollowsThePieceLists) {
    SetUpEngine();
    const std::vector<Move> moves = AllMoves();
    EXPECT_EQ(Names(moves), (Strings{"b1c3", "b1a3", "g1h3", "g1f3", "a2a3", "a2a4", "b2b3", "b2b4",
                                     "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4",
                                     "g2g3", "g2g4", "h2h3", "h2h4"}));
    for (size_t i = 0; i < moves.size(); i++) {
        EXPECT_EQ(moves[i].captured, 0);
        EXPECT_EQ(moves[i].promotion, 0);
        // Knights first (flags 0), then each pawn's one-step push (0) and two-step push (1).
        EXPECT_EQ(moves[i].flags, i >= 4 && i % 2 == 1 ? DoublePush : 0) << Coord(moves[i]);
    }
}

// The pawn on e7 can step to e8 or take the rook on d8, so the first eight entries are two groups
// of four, push before capture. Entry 6 is in the second group with 6 % 4 = 2: e7d8 with promotion
// 17, a white rook.
TEST(GenerateMoves, PromotionsComeInFoursQueenKnightRookBishop) {
    SetUpEngine("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const std::vector<Move> moves = AllMoves();
    // The loop indexes eight entries, so a shorter list has to end the test here; an EXPECT would
    // go on and read past the end.
    ASSERT_GE(moves.size(), 8u);
    // A piece code is a kind bit plus 1 for White: 33 is 32 + 1 for the queen, 5 is 4 + 1 for the
    // knight.
    const PieceCode order[4] = {33, 5, 17, 9};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(moves[i].from, Sq("e7"));
        EXPECT_EQ(moves[i].to, i < 4 ? Sq("e8") : Sq("d8"));
        EXPECT_EQ(moves[i].promotion, order[i % 4]);
        EXPECT_EQ(moves[i].flags, i < 4 ? Promotion : Promotion | Capture);
        EXPECT_EQ(moves[i].captured, i < 4 ? 0 : Rook);
    }
    for (size_t i = 8; i < moves.size(); i++) EXPECT_EQ(moves[i].from, Sq("e1"));
}

TEST(GenerateMoves, BlackPromotionsCarryBlackCodes) {
    SetUpEngine("4k3/8/8/8/8/8/1p6/7K b - - 0 1");
    std::vector<Move> moves;
    // Picking by origin square makes the check independent of where the black king's moves fall in
    // the list.
    for (const Move& m : AllMoves())
        if (m.from == Sq("b2")) moves.push_back(m);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(Names(std::vector<Move>(moves.begin(), moves.begin() + 4)),
              (Strings{"b2b1q", "b2b1n", "b2b1r", "b2b1b"}));
    // Names prints q for a queen of either colour, so the colour is checked here: Black's code is
    // the bare kind bit, 32 and not 33.
    EXPECT_EQ(moves[0].promotion, Queen);
    EXPECT_EQ(moves[3].promotion, Bishop);
}

struct ListCase {
    const char* name;
    const char* fen;
    Strings moves;  // the whole list, in order
};

// The lists fix the step order too. The king on e4 goes down, right, left, then up-right, up-left,
// down-right, down-left; a free step up comes first, as in e1e2. Sliders finish one line before
// the next: h1h2 to h1h8, then h1g1 and h1f1. King-side castling precedes queen-side.
const ListCase listCases[] = {
    // King steps: straight then diagonal, castling last; then the rook.
    {"KingStepsThenCastlingThenRook", "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
     {"e1e2", "e1f1", "e1d1", "e1f2", "e1d2", "e1g1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6",
      "h1h7", "h1h8", "h1g1", "h1f1"}},
    {"NoCastlingOutOfCheck", "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1",
     {"e1f1", "e1d1", "e1f2", "e1d2"}},
    // Check from two squares away: blocks on the one square between come before the king moves.
    {"BlocksBeforeKingMoves", "4k3/8/8/8/6B1/2N1r3/8/4K3 w - - 0 1",
     {"c3e2", "g4e2", "e1f1", "e1d1", "e1f2", "e1d2"}},
    // Double check: king moves only, though the rook could take a checker.
    {"DoubleCheckKingMovesOnly", "R3r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", {"e1f1", "e1d1", "e1d2"}},
    // A pawn giving check, just pushed two steps, falls to en passant before any king move.
    {"EnPassantEvadesAPawnCheck", "4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1",
     {"e5d6", "c5d6", "e4e3", "e4f4", "e4d4", "e4f5", "e4d5", "e4f3", "e4d3"}},
    // Pinned pieces keep to their pin line.
    {"PinnedBishopAlongTheLineAndOntoThePinner", "4k3/8/8/q7/8/8/3B4/4K3 w - - 0 1",
     {"d2c3", "d2b4", "d2a5", "e1e2", "e1f1", "e1d1", "e1f2"}},
    {"PinnedRookOnADiagonalIsStuck", "4k3/8/8/q7/8/8/3R4/4K3 w - - 0 1",
     {"e1e2", "e1f1", "e1d1", "e1f2"}},
    {"PinnedKnightIsStuck", "4k3/8/8/q7/8/8/3N4/4K3 w - - 0 1", {"e1e2", "e1f1", "e1d1", "e1f2"}},
    {"DiagonallyPinnedPawnOnlyTakesThePinner", "4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1",
     {"d2c3", "e1e2", "e1f1", "e1d1", "e1f2"}},
    {"FilePinnedRookStaysOnTheFile", "4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1",
     {"e2e3", "e2e4", "e2e5", "e2e6", "e2e7", "e2e8", "e1f1", "e1d1", "e1f2", "e1d2"}},
    // Black's castling on both wings.
    {"BlackCastlesBothWays", "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1",
     {"a8a7", "a8a6", "a8a5", "a8a4", "a8a3", "a8a2", "a8a1", "a8b8", "a8c8", "a8d8", "e8e7",
      "e8f8", "e8d8", "e8f7", "e8d7", "e8g8", "e8c8", "h8h7", "h8h6", "h8h5", "h8h4", "h8h3",
      "h8h2", "h8h1", "h8g8", "h8f8"}},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class GenerationOrder : public ::testing::TestWithParam<ListCase> {};

TEST_P(GenerationOrder, ListsExactlyTheseMoves) {
    SetUpEngine(GetParam().fen);
    // The strings cover squares, promotion letters and order, but not flags or captured.
    EXPECT_EQ(Names(AllMoves()), GetParam().moves);
}

// The tally behind perft's last ply counts exactly the listed moves, and leaves no list and no
// statistics behind.
TEST_P(GenerationOrder, CountMovesCountsTheListedMoves) {
    SetUpEngine(GetParam().fen);
    // The snapshots follow the set-up, so its effect on the counters stays out of the comparison.
    // The expected number is the size of the hand-written list, because calling AllMoves here
    // would itself raise the statistics.
    const uint16_t lists = nrMoveLists;
    const uint64_t moves = movesGenerated, times = timesGenerated;
    EXPECT_EQ(CountMoves(), static_cast<int>(GetParam().moves.size()));
    EXPECT_EQ(PortableCountMoves(), static_cast<int>(GetParam().moves.size()));
    EXPECT_EQ(nrMoveLists, lists);
    EXPECT_EQ(movesGenerated, moves);
    EXPECT_EQ(timesGenerated, times);
}

INSTANTIATE_TEST_SUITE_P(Cases, GenerationOrder, ::testing::ValuesIn(listCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Whether the castling move is listed, by which squares are attacked or occupied.
struct CastlingCase {
    const char* name;
    const char* fen;
    const char* castling;
    bool listed;
};

// The king may not cross or reach an attacked square, but the rook may be attacked or pass one: b1
// has to be empty, yet an attack on it does no harm. A bishop on a6 sees f1 through b5, c4, d3 and
// e2 and stops e1g1; one on a8 hits just the rook on h1.
const CastlingCase castlingCases[] = {
    {"KingSideFree", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
    {"KingSideThroughAttackedF1", "4k3/8/b7/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
    {"KingSideOntoAttackedG1", "4k3/8/8/8/8/7n/8/4K2R w K - 0 1", "e1g1", false},
    {"KingSideRookAttackedOnly", "b3k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
    {"KingSideBlocked", "4k3/8/8/8/8/8/8/4K1NR w K - 0 1", "e1g1", false},
    {"KingSideWithoutTheRight", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", false},
    {"QueenSideFree", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
    {"QueenSideB1AttackedIsFine", "1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
    {"QueenSideThroughAttackedD1", "3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},
    {"QueenSideOntoAttackedC1", "2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},
    {"QueenSideB1Occupied", "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false},
    {"BlackKingSideThroughAttackedF8", "4k2r/8/8/8/8/8/8/4KR2 b k - 0 1", "e8g8", false},
};

void PrintTo(const CastlingCase& c, std::ostream* os) { *os << c.name; }

class Castling : public ::testing::TestWithParam<CastlingCase> {};

TEST_P(Castling, ListedOnlyOverEmptyUnattackedSquares) {
    const CastlingCase& c = GetParam();
    SetUpEngine(c.fen);
    const std::vector<Move> moves = AllMoves();
    // FindMove returns a pointer into this vector, so moves has to be a named local that outlives
    // m; searching a temporary would leave it dangling.
    const Move* m = FindMove(moves, c.castling);
    if (!c.listed) {
        EXPECT_EQ(m, nullptr);
        return;
    }
    ASSERT_NE(m, nullptr);
    const bool kingSide = c.castling[2] == 'g';
    EXPECT_EQ(m->flags, kingSide ? CastleKingSide : CastleQueenSide);
    EXPECT_EQ(m->captured, 0);
    EXPECT_EQ(m->promotion, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Castling, ::testing::ValuesIn(castlingCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// En passant lifts two pawns off one rank: with the own king on that rank, a rook or queen
// behind them would give check.
struct EnPassantCase {
    const char* name;
    const char* fen;
    const char* capture;
    bool listed;
};

// In the first case the rook on h5 faces the king on a5 with pawns on b5 and c5 between. Neither
// pawn is pinned while the other blocks, but b5c6 removes both and opens the rank, so a pin test
// on the capturer alone would let it through. The last case has the board of the second, with no
// en-passant square in the FEN.
const EnPassantCase enPassantCases[] = {
    {"RookOnTheRankForbidsIt", "4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5c6", false},
    {"RookOneRankUpAllowsIt", "4k3/8/7r/KPp5/8/8/8/8 w - c6 0 1", "b5c6", true},
    {"QueenOnTheLeftForbidsIt", "7k/8/8/q1pPK3/8/8/8/8 w - c6 0 1", "d5c6", false},
    {"OwnPieceBetweenAllowsIt", "4k3/8/8/KPp1N2r/8/8/8/8 w - c6 0 1", "b5c6", true},
    {"EnemyBishopOnTheRankIsHarmless", "4k3/8/8/KPp4b/8/8/8/8 w - c6 0 1", "b5c6", true},
    {"KingOffTheRankIgnoresTheRook", "8/8/8/1Pp4r/K7/8/8/4k3 w - c6 0 1", "b5c6", true},
    {"BlackSideRookForbidsIt", "8/8/8/8/k1pP3R/8/8/4K3 b - d3 0 1", "c4d3", false},
    {"BlackSideAllowed", "8/8/8/8/k1pP4/7R/8/4K3 b - d3 0 1", "c4d3", true},
    {"DiagonallyPinnedCapturerMayNotLeaveTheLine", "8/8/4k3/8/2pP4/8/B5K1/8 b - d3 0 1", "c4d3",
     false},
    {"OnlyRightAfterTheTwoStep", "4k3/8/7r/KPp5/8/8/8/8 w - - 0 1", "b5c6", false},
};

void PrintTo(const EnPassantCase& c, std::ostream* os) { *os << c.name; }

class EnPassantRank : public ::testing::TestWithParam<EnPassantCase> {};

TEST_P(EnPassantRank, ListedUnlessTheKingWouldBeExposed) {
    const EnPassantCase& c = GetParam();
    SetUpEngine(c.fen);
    const std::vector<Move> moves = AllMoves();
    const Move* m = FindMove(moves, c.capture);
    if (!c.listed) {
        EXPECT_EQ(m, nullptr);
        return;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags, EnPassant | Capture);
    // The target square is empty, yet captured names the pawn taken, which belongs to the side not
    // to move: code 2 when White captures, 3 when Black does.
    EXPECT_EQ(m->captured, sideToMove == White ? Pawn : Pawn | White);
    EXPECT_EQ(m->promotion, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnPassantRank, ::testing::ValuesIn(enPassantCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(GenerateMoves, CapturesNameTheVictim) {
    SetUpEngine("4k3/8/5q2/8/4N3/8/8/4K3 w - - 0 1");
    const std::vector<Move> moves = AllMoves();
    const Move* take = FindMove(moves, "e4f6");
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->flags, Capture);
    EXPECT_EQ(take->captured, Queen);
    // The same knight's move to an empty square must not carry over the flag or victim of the
    // queen capture.
    const Move* quiet = FindMove(moves, "e4d6");
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->flags, 0);
    EXPECT_EQ(quiet->captured, 0);
}

// No move: count 0, no list, the caller's pointer as it was; the call still counts.
TEST(GenerateMoves, NoMoveAllocatesNothingButCountsTheCall) {
    // White is stalemated: the queen on f2 covers g1, g2 and h2 without attacking h1.
    SetUpEngine("k7/8/8/8/8/8/5q2/7K w - - 0 1");
    Move sentinel;
    // Collect starts from a null pointer and could not tell an untouched pointer from one set to
    // null, so the generator is called directly. The sentinel's address must survive, while the 99
    // must be overwritten with 0.
    Move* list = &sentinel;
    uint8_t count = 99;
    const uint16_t lists = nrMoveLists;
    const uint32_t moves = movesGenerated, times = timesGenerated;
    GenerateMoves(&list, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, &sentinel);
    EXPECT_EQ(nrMoveLists, lists);
    EXPECT_EQ(movesGenerated, moves);
    EXPECT_EQ(timesGenerated, times + 1);
}

TEST(GenerateMoves, StatisticsAddUpMovesAndCalls) {
    SetUpEngine();
    const uint32_t moves = movesGenerated, times = timesGenerated;
    AllMoves();
    AllMoves();
    // Two lists of 20 moves make 40. Differences are compared because earlier tests in the same
    // process may have raised the totals.
    EXPECT_EQ(movesGenerated, moves + 40);
    EXPECT_EQ(timesGenerated, times + 2);
}

// The largest known move count fits the work area and the 8-bit count.
TEST(GenerateMoves, TheMostMovesOfAnyKnownPosition) {
    SetUpEngine("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    EXPECT_EQ(AllMoves().size(), 218u);
    EXPECT_EQ(CountMoves(), 218);
    EXPECT_EQ(PortableCountMoves(), 218);
}

// The tally agrees with the list where castling, en passant and promotions decide the count.
TEST(CountMoves, AgreesWithTheListOnCastlingEnPassantAndPromotions) {
    std::vector<const char*> fens = {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1",
                                     "4k3/8/8/8/8/8/1p6/7K b - - 0 1",
                                     "k7/8/8/8/8/8/5q2/7K w - - 0 1"};
    // A position added to either table is counted here as well.
    for (const CastlingCase& c : castlingCases) fens.push_back(c.fen);
    for (const EnPassantCase& c : enPassantCases) fens.push_back(c.fen);
    for (const char* fen : fens) {
        SetUpEngine(fen);
        // The generator supplies the expected number, so this shows agreement and not correctness;
        // the hand-written lists above are the independent check.
        const int listed = static_cast<int>(AllMoves().size());
        EXPECT_EQ(CountMoves(), listed) << fen;
        EXPECT_EQ(PortableCountMoves(), listed) << fen;
    }
}

}  // namespace
