// Move ordering: the ranking rules, the root heapsort, the node's heap picking order and the
// wrapping history counters.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"
#include "position/make_move.h"
#include "search/ordering.h"
#include "search/short_picks.h"
#include "support/test_support.h"

namespace {

Square SquareOf(const char* text) { return MakeSquare(text[0] - 'a' + 1, text[1] - '0'); }

// A move of the current position from coordinates ("d4e5", "b7c8n"), fields as the generators
// fill them for ordinary moves, captures and promotions.
Move MoveOf(const char* text) {
    Move move{SquareOf(text), SquareOf(text + 2), 0, 0, 0};
    move.captured = board[move.to];
    if (move.captured != Empty) move.flags |= Capture;
    if (text[4] != '\0') {
        const PieceCode kinds[] = {Knight, Bishop, Rook, Queen};
        const std::string letters = "nbrq";
        move.promotion = static_cast<PieceCode>(kinds[letters.find(text[4])] | sideToMove);
        move.flags |= Promotion;
    }
    return move;
}

auto Key(const Move& m) { return std::make_tuple(m.from, m.to, m.captured, m.promotion, m.flags); }

std::vector<Move> Generated() {
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    std::vector<Move> moves(list, list + count);
    if (count > 0) FreeMoveList(list);
    return moves;
}

// The picking loop of a search node: build, then sift entry 0, take it, fill it from the end.
std::vector<Move> PickInNodeOrder(std::vector<Move> moves) {
    std::vector<Move> picked;
    const uint8_t count = static_cast<uint8_t>(moves.size());
    for (int i = count / 2 - 1; i >= 1; --i) {
        SiftBest(moves.data(), static_cast<uint8_t>(i), static_cast<uint8_t>(count - 1));
    }
    for (int last = count - 1; last >= 0; --last) {
        if (last > 0) SiftBest(moves.data(), 0, static_cast<uint8_t>(last));
        picked.push_back(moves[0]);
        if (last > 0) moves[0] = moves[last];
    }
    return picked;
}

// The same loop over a NodeHeap. `between` runs after every pick, as the search below a node
// runs between two of its picks (and may raise history counters).
template <typename Between>
std::vector<Move> PickFromNodeHeap(std::vector<Move> moves, bool historyMayChange,
                                   Between between) {
    std::vector<Move> picked;
    const uint8_t count = static_cast<uint8_t>(moves.size());
    NodeHeap heap(moves.data(), count, historyMayChange);
    for (int last = count - 1; last >= 0; --last) {
        if (last > 0) heap.SiftTop(static_cast<uint8_t>(last));
        picked.push_back(heap.Top());
        between(picked.size());
        if (last > 0) heap.DropTop(static_cast<uint8_t>(last));
    }
    return picked;
}

// PickInNodeOrder with the same history raises between the picks.
template <typename Between>
std::vector<Move> PickInNodeOrder(std::vector<Move> moves, Between between) {
    std::vector<Move> picked;
    const uint8_t count = static_cast<uint8_t>(moves.size());
    for (int i = count / 2 - 1; i >= 1; --i) {
        SiftBest(moves.data(), static_cast<uint8_t>(i), static_cast<uint8_t>(count - 1));
    }
    for (int last = count - 1; last >= 0; --last) {
        if (last > 0) SiftBest(moves.data(), 0, static_cast<uint8_t>(last));
        picked.push_back(moves[0]);
        between(picked.size());
        if (last > 0) moves[0] = moves[last];
    }
    return picked;
}

// White to move: recaptures on e5 by pawn, knight and queen; a pawn on b7 that promotes on b8 or
// takes the rook on c8; a bishop that can take the queen on a4; quiet rook, knight, king moves.
const char* const orderingFen = "2r3k1/1P6/8/4p3/q2P4/5N2/2B1Q3/4K2R w - - 0 1";
const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// ---- CompareMoves ----------------------------------------------------------------------------

struct CompareCase {
    const char* name;
    const char* lastTo;  // square of the opponent's last move, or nullptr for none
    const char* a;
    const char* b;
    int expected;  // sign of CompareMoves(a, b)
    const char* credited = nullptr;  // a move whose history counter is raised first
    Colour creditedSide = White;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

const CompareCase compareCases[] = {
    {"RecaptureBeforeQueenPromotion", "e5", "d4e5", "b7b8q", 1},
    {"RecaptureBeforeTakingTheQueen", "e5", "f3e5", "c2a4", 1},
    {"CheaperRecaptureFirst", "e5", "d4e5", "f3e5", 1},
    {"CheaperRecaptureFirstWhateverTheHistory", "e5", "f3e5", "e2e5", 1, "e2e5"},
    {"RecapturesIgnoreThePromotionPiece", "c8", "b7c8n", "b7c8q", 0},
    {"PromotionBeforeTakingTheQueen", nullptr, "b7b8n", "c2a4", 1},
    {"HigherPromotionFirst", nullptr, "b7b8q", "b7c8r", 1},
    {"BiggerVictimAmongEqualPromotions", nullptr, "b7c8q", "b7b8q", 1},
    {"VictimBeforeMover", nullptr, "e2e5", "c2a4", -1},
    {"PawnBeforeKnight", nullptr, "d4d5", "f3g5", 1},
    {"KnightBeforeRook", nullptr, "f3g5", "h1h4", 1},
    {"KingLast", nullptr, "e1f1", "h1h2", -1},
    {"KingLastWhateverTheHistory", nullptr, "e1f1", "h1h2", -1, "e1f1"},
    {"HistoryOrdersTheSamePiece", nullptr, "h1h4", "h1h5", -1, "h1h5"},
    {"OnlyTheMoversHistoryCounts", nullptr, "h1h4", "h1h5", 0, "h1h5", Black},
    {"EqualQuietMoves", nullptr, "h1h4", "h1h5", 0},
};

class CompareMovesRule : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareMovesRule, RanksAsExpectedBothWays) {
    const CompareCase& c = GetParam();
    SetUpEngine(orderingFen);
    ClearHistory();
    lastToSquare = c.lastTo ? SquareOf(c.lastTo) : 0;
    if (c.credited) RaiseHistory(c.creditedSide, MoveOf(c.credited), 6);

    const Move a = MoveOf(c.a);
    const Move b = MoveOf(c.b);
    const int forward = CompareMoves(a, b);
    const int backward = CompareMoves(b, a);
    EXPECT_EQ((forward > 0) - (forward < 0), c.expected);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.expected);
    ClearHistory();
    lastToSquare = 0;
}

INSTANTIATE_TEST_SUITE_P(Rules, CompareMovesRule, ::testing::ValuesIn(compareCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- SortMoves and the node heap -------------------------------------------------------------

// A middlegame with captures, a recapture square and some history, so every rule takes part.
class OrderingOnKiwipete : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine(kiwipete);
        ClearHistory();
        lastToSquare = SquareOf("e6");
        RaiseHistory(White, MoveOf("a2a3"), 4);
        RaiseHistory(White, MoveOf("g2g3"), 5);
        RaiseHistory(White, MoveOf("c3b1"), 9);
        RaiseHistory(White, MoveOf("e1f1"), 9);
        moves = Generated();
        ASSERT_GT(moves.size(), 40u);
    }
    void TearDown() override {
        ClearHistory();
        lastToSquare = 0;
    }

    static void ExpectSameMoves(std::vector<Move> a, std::vector<Move> b) {
        auto byKey = [](const Move& x, const Move& y) { return Key(x) < Key(y); };
        std::sort(a.begin(), a.end(), byKey);
        std::sort(b.begin(), b.end(), byKey);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(SameMove(a[i], b[i]));
    }

    std::vector<Move> moves;
};

TEST_F(OrderingOnKiwipete, SortMovesRunsBestFirst) {
    std::vector<Move> sorted = moves;
    SortMoves(sorted.data(), static_cast<uint8_t>(sorted.size()));
    ExpectSameMoves(sorted, moves);
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_GE(CompareMoves(sorted[i], sorted[i + 1]), 0) << "at " << i;
    }
    // The recapture on e6 by the cheapest piece (the d5 pawn) leads.
    EXPECT_TRUE(SameMove(sorted[0], MoveOf("d5e6")));
}

TEST_F(OrderingOnKiwipete, NodeHeapPicksEachMoveOnceBestFirst) {
    const std::vector<Move> picked = PickInNodeOrder(moves);
    ExpectSameMoves(picked, moves);
    for (size_t i = 0; i < picked.size(); ++i) {
        for (size_t j = i + 1; j < picked.size(); ++j) {
            ASSERT_GE(CompareMoves(picked[i], picked[j]), 0) << i << " before " << j;
        }
    }
}

TEST_F(OrderingOnKiwipete, NodeHeapPicksWhatSiftBestPicksWhileHistoryChanges) {
    // Quiet moves of one piece tie on everything but history, and the search raises counters
    // between two picks: the heap must read them as they are at each comparison.
    const std::vector<std::pair<const char*, int>> raises = {
        {"e1d1", 6}, {"a1b1", 3}, {"g2g4", 7}, {"e2d3", 2}, {"a1c1", 8}, {"g2h3", 5}};
    const auto raiseAfter = [&raises](size_t picks) {
        if (picks <= raises.size())
            RaiseHistory(White, MoveOf(raises[picks - 1].first), raises[picks - 1].second);
    };
    const std::vector<Move> expected = PickInNodeOrder(moves, raiseAfter);
    ClearHistory();
    SetUp();
    const std::vector<Move> got = PickFromNodeHeap(moves, true, raiseAfter);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameMove(got[i], expected[i])) << "pick " << i;
}

TEST_F(OrderingOnKiwipete, NodeHeapWithFixedCountersPicksWhatSiftBestPicks) {
    const auto nothing = [](size_t) {};
    const std::vector<Move> expected = PickInNodeOrder(moves, nothing);
    const std::vector<Move> got = PickFromNodeHeap(moves, false, nothing);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameMove(got[i], expected[i])) << "pick " << i;
}

// NextTop, asked at every pick, names the pick after it wherever it answers: from the second
// pick on once a heap with fixed counters is built, from the first when ties built it at once.
// It has no answer at the last pick or while the counters are live.
void ExpectNextTopForetellsThePicks(const std::vector<Move>& moves, bool historyMayChange,
                                    size_t expectedAnswers) {
    const uint8_t count = static_cast<uint8_t>(moves.size());
    NodeHeap heap(moves.data(), count, historyMayChange);
    const Move* foretold = nullptr;
    size_t answers = 0;
    for (int last = count - 1; last >= 0; --last) {
        if (last > 0) heap.SiftTop(static_cast<uint8_t>(last));
        if (foretold != nullptr) {
            EXPECT_TRUE(SameMove(*foretold, heap.Top())) << "pick at " << last;
        }
        foretold = heap.NextTop(static_cast<uint8_t>(last));
        if (foretold != nullptr) ++answers;
        if (last > 0) heap.DropTop(static_cast<uint8_t>(last));
    }
    EXPECT_EQ(answers, expectedAnswers);
}

TEST_F(OrderingOnKiwipete, NextTopForetellsEveryPickOfAFixedHeap) {
    ASSERT_GT(moves.size(), 3u);
    ExpectNextTopForetellsThePicks(moves, false, moves.size() - 2);
    ExpectNextTopForetellsThePicks(moves, true, 0);
}

// Lists of every length from 1 to 48, drawn from Kiwipete's moves in random order, with counters
// from a few values (so that many moves tie) and recapture squares: the fixed-counter heap picks
// exactly what the SiftBest loop picks, ties included, whatever the list's length.
TEST(NodeHeapOrder, FixedCountersPickWhatSiftBestPicksForEveryLength) {
    SetUpEngine(kiwipete);
    const std::vector<Move> all = Generated();
    ASSERT_GE(all.size(), 48u);
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const char* const lastSquares[] = {"e6", "f6", "b4", "h3", "a1"};
    const auto nothing = [](size_t) {};
    for (int round = 0; round < 400; ++round) {
        ClearHistory();
        std::vector<Move> moves = all;
        for (size_t i = moves.size(); i > 1; --i) std::swap(moves[i - 1], moves[next(i)]);
        moves.resize(1 + round % 48);
        for (const Move& m : moves) {
            if (next(3) == 0) RaiseHistory(White, m, static_cast<int>(next(3)));
        }
        lastToSquare = SquareOf(lastSquares[next(5)]);
        const std::vector<Move> expected = PickInNodeOrder(moves, nothing);
        const std::vector<Move> got = PickFromNodeHeap(moves, false, nothing);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(SameMove(got[i], expected[i])) << "round " << round << ", pick " << i;
        }
    }
    ClearHistory();
    lastToSquare = 0;
}

// Lists of one to four moves as above, with ties on every rule: the capture search's direct
// order for short lists is the SiftBest loop's.
TEST(NodeHeapOrder, ShortListsPickWhatSiftBestPicks) {
    SetUpEngine(kiwipete);
    const std::vector<Move> all = Generated();
    uint32_t seed = 54321;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const char* const lastSquares[] = {"e6", "f6", "b4", "h3", "a1"};
    const auto nothing = [](size_t) {};
    for (int round = 0; round < 800; ++round) {
        ClearHistory();
        std::vector<Move> moves;
        // Few candidates, so that the same mover, victim and counter often meet.
        for (int i = 0; i <= round % 4; ++i) moves.push_back(all[next(6) * 7 % all.size()]);
        for (const Move& m : moves) {
            if (next(3) == 0) RaiseHistory(White, m, static_cast<int>(next(2)));
        }
        lastToSquare = SquareOf(lastSquares[next(5)]);
        const std::vector<Move> expected = PickInNodeOrder(moves, nothing);
        uint8_t order[4];
        ShortPickOrder(moves.data(), static_cast<uint8_t>(moves.size()), order);
        for (size_t i = 0; i < moves.size(); ++i) {
            ASSERT_TRUE(SameMove(moves[order[i]], expected[i]))
                << "round " << round << ", pick " << i;
        }
    }
    ClearHistory();
    lastToSquare = 0;
}

// Equal moves come out in the order the heap procedures give them, and the search's node counts
// depend on it: a library sort would keep them as generated.
class EqualMoves : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine(orderingFen);
        ClearHistory();
        lastToSquare = 0;
        for (const char* text : {"h1h2", "h1h3", "h1h4", "h1h5", "h1h6"}) {
            moves.push_back(MoveOf(text));
        }
    }
    void ExpectOrder(const std::vector<Move>& got, const std::vector<int>& order) {
        ASSERT_EQ(got.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_TRUE(SameMove(got[i], moves[order[i]])) << "place " << i;
        }
    }
    std::vector<Move> moves;
};

TEST_F(EqualMoves, NextTopFollowsTheTiesFromTheFirstPick) {
    ExpectNextTopForetellsThePicks(moves, false, moves.size() - 1);
}

TEST_F(EqualMoves, SortMovesRotatesTheFirstToTheEnd) {
    std::vector<Move> sorted = moves;
    SortMoves(sorted.data(), static_cast<uint8_t>(sorted.size()));
    ExpectOrder(sorted, {1, 2, 3, 4, 0});
}

TEST_F(EqualMoves, NodeHeapTakesTheFirstThenFromTheEnd) {
    ExpectOrder(PickInNodeOrder(moves), {0, 4, 3, 2, 1});
    ExpectOrder(PickFromNodeHeap(moves, false, [](size_t) {}), {0, 4, 3, 2, 1});
    ExpectOrder(PickFromNodeHeap(moves, true, [](size_t) {}), {0, 4, 3, 2, 1});
}

TEST_F(EqualMoves, ShortListsSort) {
    std::vector<Move> one = {moves[0]};
    SortMoves(one.data(), 1);
    EXPECT_TRUE(SameMove(one[0], moves[0]));

    RaiseHistory(White, moves[1], 3);
    for (std::vector<Move> two : {std::vector<Move>{moves[0], moves[1]},
                                  std::vector<Move>{moves[1], moves[0]}}) {
        SortMoves(two.data(), 2);
        EXPECT_TRUE(SameMove(two[0], moves[1]));
        EXPECT_TRUE(SameMove(two[1], moves[0]));
    }
    SortMoves(nullptr, 0);  // no moves, nothing touched
    ClearHistory();
}

// ---- History counters ------------------------------------------------------------------------

struct HistoryCase {
    const char* name;
    int depth;
    int raises;
    uint16_t expected;
};
void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }

const HistoryCase historyCases[] = {
    {"DepthZeroAddsOne", 0, 1, 1},         {"DepthThree", 3, 1, 8},
    {"DepthFourteen", 14, 2, 32768},       {"DepthFifteenAdds32768", 15, 1, 32768},
    {"DepthFifteenWrapsAfterTwo", 15, 2, 0}, {"DepthFifteenThrice", 15, 3, 32768},
    {"DepthSixteenAddsNothing", 16, 1, 0}, {"DepthThirtyAddsNothing", 30, 5, 0},
};

class HistoryRaise : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryRaise, AddsTwoToTheDepthInSixteenBits) {
    const HistoryCase& c = GetParam();
    ClearHistory();
    const Move move{SquareOf("g1"), SquareOf("f3"), 0, 0, 0};
    for (int i = 0; i < c.raises; ++i) RaiseHistory(White, move, c.depth);
    EXPECT_EQ(historyTable[White][move.from][move.to], c.expected);
    EXPECT_EQ(historyTable[Black][move.from][move.to], 0);
    EXPECT_EQ(historyTable[White][move.to][move.from], 0);
    ClearHistory();
}

INSTANTIATE_TEST_SUITE_P(Depths, HistoryRaise, ::testing::ValuesIn(historyCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(History, ClearEmptiesBothColours) {
    for (Colour side : {Black, White}) {
        RaiseHistory(side, Move{SquareOf("a1"), SquareOf("h8"), 0, 0, 0}, 5);
        RaiseHistory(side, Move{SquareOf("e2"), SquareOf("e4"), 0, 0, DoublePush}, 1);
    }
    ClearHistory();
    for (int side = 0; side < 2; ++side)
        for (int from = 0; from < SquareSlots; ++from)
            for (int to = 0; to < SquareSlots; ++to)
                ASSERT_EQ(historyTable[side][from][to], 0) << side << " " << from << " " << to;
}

}  // namespace
