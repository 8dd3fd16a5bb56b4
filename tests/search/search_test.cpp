// The full-width and quiescence searches on small positions: mate and stalemate scores, draws
// that leave the line alone, no standing pat in check, table cut-offs that leave a one-move line,
// table entries from colliding positions that must never bring an illegal move onto the board,
// and the end of the per-ply arrays.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "search/search.h"
#include "support/search_fixture.h"
#include "support/test_support.h"
#include "tables/lines.h"
#include "tables/transposition.h"

namespace {

void ClearCounters() {
    nodes = intNodes = leafNodes = quiesNodes = 0;
    ttProbes = ttHits = ttStores = 0;
    illegalTableMoves = 0;
}

// A search below the root: the root is the current position, the move is made, and AlphaBeta
// searches the position after it.
struct Child {
    int16_t score;
    std::string output;
};

Child SearchAfter(const std::string& move, int8_t depth, PathMove** line,
                  int16_t alpha = -ScoreInfinity, int16_t beta = ScoreInfinity) {
    startPly = gamePly;
    ClearCounters();
    PlayMoves(move);
    Child child{};
    child.output = CaptureOutput([&] { child.score = AlphaBeta(depth, alpha, beta, line); });
    UnmakeMove();
    return child;
}

// What a position looks like, to show a search left it exactly as it found it.
struct Snapshot {
    std::vector<PieceCode> cells;
    HashKey key;
    uint16_t ply;
    Colour side;
    bool operator==(const Snapshot& other) const {
        return cells == other.cells && SameKey(key, other.key) && ply == other.ply &&
               side == other.side;
    }
};

Snapshot Take() {
    return Snapshot{std::vector<PieceCode>(board.All(), board.All() + BoardCells), keyHistory[gamePly], gamePly,
                    sideToMove};
}

// Every move of a line is legal where it is played.
void ExpectLegalLine(const PathMove* line) {
    int made = 0;
    for (; line != nullptr; line = line->next) {
        bool legal = false;
        for (const Move& move : LegalMoves())
            legal = legal || SameMove(move, line->move);
        EXPECT_TRUE(legal) << "illegal line move " << line->text;
        if (!legal) break;
        MakeMove(line->move);
        ++made;
    }
    for (; made > 0; --made)
        UnmakeMove();
}

// ---- Mate and stalemate ----------------------------------------------------------------------

struct EndCase {
    const char* name;
    const char* fen;
    const char* move;
    int16_t score;
};

const EndCase endCases[] = {
    {"MatedOnePlyBelowRoot", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 1 - MateScore},
    {"Stalemate", "7k/8/6K1/8/8/8/5Q2/8 w - - 0 1", "f2f7", 0},
};

class EndOfGame : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfGame, ScoresAsLeafWithEmptyLine) {
    SetUpSearch(GetParam().fen);
    for (int8_t depth : {1, 3}) {
        PathMove* line = BuildLine("");
        const Child child = SearchAfter(GetParam().move, depth, &line);
        EXPECT_EQ(child.score, GetParam().score) << int(depth);
        EXPECT_EQ(line, nullptr);
        EXPECT_EQ(leafNodes, 1u);
        EXPECT_EQ(intNodes, 0u);
        EXPECT_EQ(nodes, 1u);
        EXPECT_EQ(nrMoveLists, 0);
    }
}

TEST_P(EndOfGame, QuiescenceScoresTheSame) {
    SetUpSearch(GetParam().fen);
    startPly = gamePly;
    PlayMoves(GetParam().move);
    ClearCounters();
    PathMove* line = nullptr;
    EXPECT_EQ(Quiescence(-ScoreInfinity, ScoreInfinity, &line, -2, 0, 0, 0), GetParam().score);
    EXPECT_EQ(leafNodes, 1u);
    EXPECT_EQ(quiesNodes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Positions, EndOfGame, ::testing::ValuesIn(endCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(AlphaBeta, MateInTwoFromBelowTheRoot) {
    // After 1.Kc7 Black has only Ka7, then Ra1 mates: three plies from the root.
    SetUpSearch("k7/8/2K5/8/8/8/8/1R6 w - - 0 1");
    PathMove* line = nullptr;
    const Child shallow = SearchAfter("c6c7", 1, &line);
    EXPECT_LT(shallow.score, MateThreshold);
    const Child deep = SearchAfter("c6c7", 2, &line);
    // From Black's side: mated three plies from the root.
    EXPECT_EQ(deep.score, 3 - MateScore);
    EXPECT_EQ(LineTexts(line), (std::vector<std::string>{" a8-a7 ", " b1-a1 "}));
    FreePathMoves(line);
    EXPECT_EQ(nrPathMoves, 0);
}

// ---- Draws -----------------------------------------------------------------------------------

TEST(AlphaBeta, RepetitionBeforeTheRootIsADrawAndKeepsTheLine) {
    SetUpSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    PlayMoves("g1f3 g8f6 f3g1"); // the root; after g8 the start position stands again
    PathMove* line = nullptr;
    MakeMove(FindMove("f6g8"));
    line = BuildLine("b1c3 b8c6");
    UnmakeMove();
    const PathMove* before = line;
    const Child child = SearchAfter("f6g8", 4, &line);
    EXPECT_EQ(child.score, 0);
    EXPECT_EQ(line, before);
    EXPECT_EQ(LineTexts(line), (std::vector<std::string>{" b1-c3 ", " b8-c6 "}));
    EXPECT_EQ(leafNodes, 1u);
    EXPECT_EQ(nodes, 1u);
    FreePathMoves(line);
}

// Gives the current position (at ply 0, set up from a FEN) a history of `quietPlies` reversible
// plies: the same position is moved up to a later ply whose earlier slots hold other keys.
void MoveUpWithQuietHistory(int quietPlies, int extra) {
    const int target = quietPlies + extra;
    for (int p = 1; p <= target; ++p) {
        castlingRights[p] = castlingRights[0];
        epSquare[p] = epSquare[0];
        keyHistory[p] = HashKey{0x1000u + static_cast<uint32_t>(p), 0x2000u};
        lastIrreversible[p] = static_cast<uint16_t>(extra);
    }
    keyHistory[target] = keyHistory[0];
    gamePly = static_cast<uint16_t>(target);
}

struct FiftyCase {
    int quietPlies;
    int16_t score;
};

class FiftyMoveRule : public ::testing::TestWithParam<FiftyCase> {};

// Black is mated; 100 reversible plies make it a draw before the mate is even looked at.
TEST_P(FiftyMoveRule, HundredPliesDrawEvenWhenMated) {
    SetUpSearch("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    MoveUpWithQuietHistory(GetParam().quietPlies, 20);
    startPly = static_cast<uint16_t>(gamePly - 1);
    ClearCounters();
    // A draw leaves whatever line the node had; a mated node has nothing to refute with.
    const bool draw = GetParam().score == 0;
    PathMove* line = draw ? NewPathMove() : nullptr;
    PathMove* const before = line;
    if (draw) SetPathMove(line, Move{}, " ----- ");
    EXPECT_EQ(AlphaBeta(3, -ScoreInfinity, ScoreInfinity, &line), GetParam().score);
    EXPECT_EQ(line, before);
    EXPECT_EQ(LineTexts(line),
              draw ? std::vector<std::string>{" ----- "} : std::vector<std::string>{});
    EXPECT_EQ(nodes, 1u);
    EXPECT_EQ(leafNodes, 1u);
    FreePathMoves(line);
}

INSTANTIATE_TEST_SUITE_P(Plies, FiftyMoveRule,
                         ::testing::Values(FiftyCase{100, 0}, FiftyCase{150, 0},
                                           FiftyCase{99, 1 - MateScore}));

// The same from a FEN's fifty-move count: the set-up position stands at that ply with no
// irreversible move before it, so the rule counts the plies before the set-up.
class FiftyMoveCount : public ::testing::TestWithParam<FiftyCase> {};

TEST_P(FiftyMoveCount, FromTheFenReachesTheRule) {
    const std::string fen =
        "R5k1/5ppp/8/8/8/8/8/6K1 b - - " + std::to_string(GetParam().quietPlies) + " 60";
    SetUpSearch(fen.c_str());
    ASSERT_GE(gamePly, 1);
    startPly = static_cast<uint16_t>(gamePly - 1);
    ClearCounters();
    PathMove* line = nullptr;
    EXPECT_EQ(AlphaBeta(3, -ScoreInfinity, ScoreInfinity, &line), GetParam().score);
    FreePathMoves(line);
}

INSTANTIATE_TEST_SUITE_P(Plies, FiftyMoveCount,
                         ::testing::Values(FiftyCase{100, 0}, FiftyCase{150, 0},
                                           FiftyCase{99, 1 - MateScore}));

// ---- Quiescence ------------------------------------------------------------------------------

TEST(Quiescence, NoStandPatInCheck) {
    // White is a queen up but in check from the knight; every evasion is searched, quiet king
    // moves included, and the best one heads the line.
    SetUpSearch("7k/8/8/8/8/6n1/Q7/7K w - - 0 1");
    startPly = gamePly;
    ClearCounters();
    EXPECT_EQ(LeafEvaluation(-2, 0, 0, 0), -ScoreInfinity);
    PathMove* line = nullptr;
    const int16_t score = Quiescence(-ScoreInfinity, -15000, &line, -2, 0, 0, 0);
    EXPECT_GT(score, -15000); // standing pat would have been -16000, below beta
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->move.flags & Capture, 0); // a quiet evasion: Kg1, Kg2 or Kh2
    EXPECT_EQ(quiesNodes, 1u);
    EXPECT_EQ(nodes, intNodes + leafNodes);
    FreePathMoves(line);
    EXPECT_EQ(nrPathMoves, 0);
    EXPECT_EQ(nrMoveLists, 0);
}

TEST(Quiescence, StandPatCutOffEmptiesTheLine) {
    SetUpSearch("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    startPly = gamePly;
    ClearCounters();
    PathMove* line = BuildLine("e4d5");
    EXPECT_GE(Quiescence(-ScoreInfinity, -500, &line, -2, 0, 0, 0), -500);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(leafNodes, 1u);
    EXPECT_EQ(nrPathMoves, 0);
}

TEST(Quiescence, CaptureHeadsTheLine) {
    SetUpSearch("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    startPly = gamePly;
    PathMove* line = nullptr;
    const int16_t standPat = LeafEvaluation(-2, 0, 0, 0);
    EXPECT_GT(Quiescence(-ScoreInfinity, ScoreInfinity, &line, -2, 0, 0, 0), standPat);
    EXPECT_EQ(LineTexts(line), std::vector<std::string>{" e4-d5 "});
    FreePathMoves(line);
}

// Two captures, both good enough to cut: the one tried first ends the node alone and heads the
// line. The better-ranked capture goes first wherever it stands in the list, and of two equal
// ones the first listed (a pawn takes towards the h-file first).
struct FirstPickCase {
    const char* name;
    const char* fen;
    const char* head;
};

const FirstPickCase firstPickCases[] = {
    {"BetterVictimListedSecond", "4k3/8/8/2q1n3/3P4/8/8/7K w - - 0 1", " d4-c5 "},
    {"BetterVictimListedFirst", "4k3/8/8/2n1q3/3P4/8/8/7K w - - 0 1", " d4-e5 "},
    {"EqualVictimsKeepTheListOrder", "4k3/8/8/2n1n3/3P4/8/8/7K w - - 0 1", " d4-e5 "},
};

void PrintTo(const FirstPickCase& c, std::ostream* os) { *os << c.name; }

class FirstPick : public ::testing::TestWithParam<FirstPickCase> {};

TEST_P(FirstPick, OfTwoCapturesTheBetterOneCutsAlone) {
    SetUpSearch(GetParam().fen);
    startPly = gamePly;
    const int16_t standPat = LeafEvaluation(-1, 0, 0, 0);
    ClearCounters();
    PathMove* line = nullptr;
    const int16_t beta = static_cast<int16_t>(standPat + 100);
    EXPECT_GE(Quiescence(-ScoreInfinity, beta, &line, -2, 0, 0, 0), beta);
    EXPECT_EQ(LineTexts(line), std::vector<std::string>{GetParam().head});
    EXPECT_EQ(nodes, 2u);  // this node and the one capture's leaf
    FreePathMoves(line);
    EXPECT_EQ(nrPathMoves, 0);
    EXPECT_EQ(nrMoveLists, 0);
}

INSTANTIATE_TEST_SUITE_P(Positions, FirstPick, ::testing::ValuesIn(firstPickCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct ClampCase {
    const char* name;
    uint8_t bound;
    int16_t offset; // table value = static score + offset
    int16_t expectedOffset;
};

const ClampCase clampCases[] = {
    {"ExactReplaces", BoundExact, -300, -300}, {"ExactReplacesUpwards", BoundExact, 300, 300},
    {"UpperLowers", BoundUpper, -300, -300},   {"UpperNeverRaises", BoundUpper, 300, 0},
    {"LowerRaises", BoundLower, 300, 300},     {"LowerNeverLowers", BoundLower, -300, 0},
};

class LeafClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(LeafClamp, TableBoundClampsFromItsSideWhateverTheDepth) {
    SetUpSearch("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    startPly = gamePly;
    const int16_t statics = LeafEvaluation(-1, 0, 0, 0);
    const ClampCase& c = GetParam();
    EXPECT_EQ(LeafEvaluation(0, static_cast<int16_t>(statics + c.offset), c.bound, 1),
              statics + c.expectedOffset);
    // The same through the table, probed by the leaf itself.
    StoreTable(0, c.bound, static_cast<int16_t>(statics + c.offset), FindMove("e4d5"));
    EXPECT_EQ(LeafEvaluation(-2, 0, 0, 0), statics + c.expectedOffset);
    // Depth -1: an entry that failed its move check neither probes nor clamps.
    EXPECT_EQ(LeafEvaluation(-1, static_cast<int16_t>(statics + c.offset), c.bound, 1), statics);
}

INSTANTIATE_TEST_SUITE_P(Bounds, LeafClamp, ::testing::ValuesIn(clampCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- The end of the per-ply arrays -----------------------------------------------------------

TEST(PlyCapacity, LastSlotStandsPatInsteadOfMoving) {
    SetUpSearch("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    const int16_t standPat = LeafEvaluation(-1, 0, 0, 0);
    MoveUpWithQuietHistory(0, PlyCapacity - 1);
    startPly = static_cast<uint16_t>(gamePly - 1);
    const Snapshot before = Take();
    ClearCounters();
    // A refutation move is waiting, but no move may be made in the last slot.
    PathMove* line = NewPathMove();
    SetPathMove(line, FindMove("e4d5"), " e4-d5 ");
    EXPECT_EQ(Quiescence(-ScoreInfinity, ScoreInfinity, &line, -2, 0, 0, 0), standPat);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(leafNodes, 1u);
    EXPECT_EQ(nodes, 1u);
    EXPECT_EQ(nrMoveLists, 0);
    ClearCounters();
    EXPECT_EQ(AlphaBeta(4, -ScoreInfinity, ScoreInfinity, &line), standPat);
    EXPECT_EQ(nodes, 1u);
    EXPECT_TRUE(Take() == before);
    FreePathMoves(line);
}

// ---- Table cut-off ---------------------------------------------------------------------------

TEST(AlphaBeta, TableCutOffLeavesAOneMoveLine) {
    SetUpSearch("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    PathMove* line = nullptr;
    SearchAfter("f1b5", 3, &line);
    ASSERT_GE(LineTexts(line).size(), 2u);
    // An exact entry at least as deep as the search, with another legal move of Black's.
    PlayMoves("f1b5");
    StoreTable(5, BoundExact, 123, FindMove("g8f6"));
    UnmakeMove();
    const Child child = SearchAfter("f1b5", 3, &line);
    EXPECT_EQ(child.score, 123);
    EXPECT_EQ(LineTexts(line), std::vector<std::string>{" g8-f6 "});
    EXPECT_EQ(nodes, 1u);
    EXPECT_EQ(leafNodes, 1u);
    FreePathMoves(line);
    EXPECT_EQ(nrPathMoves, 0);
}

TEST(AlphaBeta, BoundsNarrowTheWindowOrEndTheNode) {
    SetUpSearch("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    PathMove* line = nullptr;
    PlayMoves("f1b5");
    StoreTable(5, BoundLower, 200, FindMove("g8f6"));
    UnmakeMove();
    // A lower bound at beta ends the node; below beta the search goes on.
    EXPECT_EQ(SearchAfter("f1b5", 2, &line, -ScoreInfinity, 200).score, 200);
    EXPECT_EQ(nodes, 1u);
    SearchAfter("f1b5", 2, &line, -ScoreInfinity, 201);
    EXPECT_GT(nodes, 1u);
    FreePathMoves(line);
}

// ---- Key collisions --------------------------------------------------------------------------

// White's Bc4-b5 leads to a position (Black to move) where the knight on c6 is pinned, Black may
// still castle long (the queen on d8 is in the way) but no longer short, and there is no
// en-passant square. An entry planted for that position stands for another position with the
// same key: its move either passes the quick board tests and is still not legal here (a silent
// miss), or fails them (reported and counted). Either way the search must run as after a miss.
const char* const collisionParent = "r2qk2r/ppp2ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w q - 0 1";

struct CollisionCase {
    const char* name;
    Move move;
    bool printed;
};

constexpr Square Sq(int file, int rank) {
    return MakeSquare(file, rank);
}

const CollisionCase collisionCases[] = {
    {"CastlingThroughTheQueen", {Sq(5, 8), Sq(3, 8), 0, 0, CastleQueenSide}, false},
    {"CastlingWithoutTheRight", {Sq(5, 8), Sq(7, 8), 0, 0, CastleKingSide}, false},
    {"PinnedKnight", {Sq(3, 6), Sq(4, 4), 0, 0, 0}, false},
    {"PawnSideways", {Sq(3, 7), Sq(4, 7), 0, 0, 0}, false},
    {"PawnBackwards", {Sq(5, 5), Sq(5, 6), 0, 0, 0}, false},
    {"DoublePushFromTheFifthRank", {Sq(5, 5), Sq(5, 3), 0, 0, DoublePush}, false},
    {"PromotionOnTheSixthRank", {Sq(1, 7), Sq(1, 6), 0, 0, Promotion}, false},
    {"EnPassantWithoutTheSquare", {Sq(5, 5), Sq(6, 4), 0, 0, EnPassant | Capture}, false},
    {"KnightStepsDiagonally", {Sq(3, 6), Sq(4, 5), 0, 0, 0}, false},
    {"RookThroughAPawn", {Sq(1, 8), Sq(1, 6), 0, 0, 0}, false},
    {"CaptureThroughAPawn", {Sq(1, 8), Sq(1, 2), 0, 0, Capture}, false},
    {"QueenJumpsLikeAKnight", {Sq(4, 8), Sq(5, 6), 0, 0, 0}, false},
    {"KingTwoSquares", {Sq(5, 8), Sq(5, 6), 0, 0, 0}, false},
    {"FromAnEmptySquare", {Sq(4, 5), Sq(4, 4), 0, 0, 0}, true},
    {"MovesTheOpponentsBishop", {Sq(2, 5), Sq(3, 6), 0, 0, Capture}, true},
    {"QuietOntoAnOwnPawn", {Sq(1, 8), Sq(1, 7), 0, 0, 0}, true},
    {"CaptureOfNothing", {Sq(3, 6), Sq(4, 4), 0, 0, Capture}, true},
};

class KeyCollision : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(KeyCollision, SearchRunsAsAfterAMiss) {
    for (int8_t depth = 1; depth <= 3; ++depth) {
        SetUpSearch(collisionParent);
        PathMove* cleanLine = nullptr;
        const int16_t cleanScore = SearchAfter("c4b5", depth, &cleanLine).score;
        const uint32_t cleanNodes = nodes;
        FreePathMoves(cleanLine);

        SetUpSearch(collisionParent);
        const Snapshot before = Take();
        PlayMoves("c4b5");
        StoreTable(10, BoundExact, 777, GetParam().move);
        UnmakeMove();
        PathMove* line = nullptr;
        const Child child = SearchAfter("c4b5", depth, &line);
        EXPECT_EQ(child.score, cleanScore) << int(depth);
        EXPECT_EQ(nodes, cleanNodes) << int(depth);
        EXPECT_TRUE(Take() == before);
        PlayMoves("c4b5");
        ExpectLegalLine(line);
        UnmakeMove();
        if (GetParam().printed) {
            EXPECT_EQ(child.output.rfind("[Zorvani] Illegal move ", 0), 0u) << child.output;
            EXPECT_EQ(CountOf(child.output, "\n"), 1) << child.output;
            EXPECT_EQ(illegalTableMoves, 1u);
        } else {
            EXPECT_EQ(child.output, "");
            EXPECT_EQ(illegalTableMoves, 0u);
        }
        FreePathMoves(line);
        EXPECT_EQ(nrPathMoves, 0);
        EXPECT_EQ(nrMoveLists, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, KeyCollision, ::testing::ValuesIn(collisionCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(KeyCollision, LegalForeignMoveIsUsedLikeAnyEntry) {
    // Ke8-e7 is legal in the position: the entry cannot be told from a genuine one.
    SetUpSearch(collisionParent);
    PlayMoves("c4b5");
    StoreTable(10, BoundExact, 777, FindMove("e8e7"));
    UnmakeMove();
    PathMove* line = nullptr;
    const Child child = SearchAfter("c4b5", 3, &line);
    EXPECT_EQ(child.score, 777);
    EXPECT_EQ(LineTexts(line), std::vector<std::string>{" e8-e7 "});
    FreePathMoves(line);
}

// ---- Node accounting -------------------------------------------------------------------------

TEST(AlphaBeta, EveryPositionCountsOnceAndNothingLeaks) {
    SetUpSearch("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const Snapshot before = Take();
    PathMove* line = nullptr;
    for (int8_t depth = 1; depth <= 3; ++depth) {
        SearchAfter("e2a6", depth, &line);
        EXPECT_EQ(nodes, intNodes + leafNodes) << int(depth);
        EXPECT_GT(quiesNodes, 0u);
        EXPECT_LE(quiesNodes, intNodes);
        EXPECT_EQ(nrMoveLists, 0);
        PlayMoves("e2a6");
        ExpectLegalLine(line);
        UnmakeMove();
    }
    EXPECT_TRUE(Take() == before);
    FreePathMoves(line);
    EXPECT_EQ(nrPathMoves, 0);
}

} // namespace
