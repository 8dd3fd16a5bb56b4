// The quiescence generator: captures and promotions, or every evasion when in check.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/test_moves.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// As the quiescence search does it: NoLegalMove refreshes the record GenerateCaptures relies on.
std::vector<Move> QuiescenceList(const char* fen) {
    SetUpEngine(fen);
    // This expectation also does work: without the call, QuiescenceMoves would rely on pins and
    // checks left by an earlier position. It also requires a legal move, so a mate or stalemate
    // position cannot be used with this helper.
    EXPECT_EQ(NoLegalMove(), 0);
    return QuiescenceMoves();
}

struct CaptureCase {
    const char* name;
    const char* fen;
    // Coordinate names in generation order; the vectors are compared element by element, so a
    // missing, extra or reordered move fails the case.
    Strings moves;
};

// An empty list does not mean that no move exists, just that no capture or promotion does. In the
// last en passant row the king on a5 faces a rook on h5: b5c6 would take both pawns off the fifth
// rank and open the line, so it must be absent.
const CaptureCase captureCases[] = {
    {"StartPositionHasNone", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {}},
    {"PawnPushesAreNoQuiescenceMoves", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {}},
    {"PushPromotionsThenCapturePromotions", "n3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
     {"b7b8q", "b7b8n", "b7b8r", "b7b8b", "b7a8q", "b7a8n", "b7a8r", "b7a8b"}},
    {"PawnCapturesTowardsTheHFileFirst", "4k3/8/8/2n1b3/3P4/8/8/4K3 w - - 0 1", {"d4e5", "d4c5"}},
    {"KingTakesAnUndefendedPiece", "4k3/8/8/8/8/8/4n3/4K3 w - - 0 1", {"e1e2"}},
    {"KingLeavesADefendedPiece", "4k3/8/8/7b/8/8/4n3/4K3 w - - 0 1", {}},
    {"KingStraightCapturesBeforeDiagonal", "4k3/8/8/8/8/8/3nn3/4K3 w - - 0 1", {"e1e2", "e1d2"}},
    {"NeverCastling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1a8", "h1h8"}},
    {"SlidersTakeTheFirstEnemyOnly", "4k3/8/8/8/1p1p4/8/1Q1r4/4K3 w - - 0 1", {"b2d4", "b2b4", "b2d2", "e1d2"}},
    {"PinnedPiecesTakeOnlyAlongTheLine", "4k3/8/8/q7/8/4n3/3B4/4K3 w - - 0 1", {"d2a5"}},
    {"PinnedKnightTakesNothing", "4k3/8/8/q7/8/5r2/3N4/4K3 w - - 0 1", {}},
    {"EnPassantIsACapture", "4k3/8/7r/KPp5/8/8/8/8 w - c6 0 1", {"b5c6"}},
    {"EnPassantExposingTheKingIsNot", "4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1", {}},
    {"PieceListOrderWhateverTheKind", "4k3/5p2/b7/2p1N3/3P4/8/8/R3K3 w - - 0 1",
     {"e5f7", "d4c5", "a1a6"}},
};

void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class Quiescence : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(Quiescence, ListsExactlyTheseMoves) {
    EXPECT_EQ(Names(QuiescenceList(GetParam().fen)), GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(Cases, Quiescence, ::testing::ValuesIn(captureCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(GenerateCaptures, PromotionFieldsMatchTheFullGenerator) {
    const std::vector<Move> moves = QuiescenceList("n3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    // Stops the test on a wrong size, since the loop below indexes eight entries.
    ASSERT_EQ(moves.size(), 8u);
    // Promotion codes in the order q, n, r, b, with White's colour bit included. The four pushes
    // to b8 come first and the four captures on a8 repeat the order, so moves[5] is b7a8n and
    // expects order[1], which is 5.
    const PieceCode order[4] = {33, 5, 17, 9};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(moves[i].promotion, order[i % 4]);
        EXPECT_EQ(moves[i].flags, i < 4 ? Promotion : Promotion | Capture);
        EXPECT_EQ(moves[i].captured, i < 4 ? 0 : Knight);
    }
}

// In check every evasion counts, quiet ones included, exactly as the full generator lists them.
TEST(GenerateCaptures, InCheckListsEveryEvasion) {
    const char* fen = "4k3/8/8/8/8/4r3/8/4K1N1 w - - 0 1";
    const std::vector<Move> evasions = QuiescenceList(fen);
    EXPECT_EQ(Names(evasions), Names(AllMoves()));
    const Move* block = FindMove(evasions, "g1e2");
    // Must be an ASSERT: the pointer is dereferenced next.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->flags, 0);
    // The knight blocks on e2, or the king steps off the e-file to squares the rook on e3 does not
    // reach.
    EXPECT_EQ(Names(evasions), (Strings{"g1e2", "e1f1", "e1d1", "e1f2", "e1d2"}));
}

TEST(GenerateCaptures, LeavesTheStatisticsAlone) {
    SetUpEngine("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    NoLegalMove();
    // Both counters are read after NoLegalMove, so a difference can come from QuiescenceMoves
    // alone. The check that the list is not empty makes sure the generator really had moves it
    // could have counted.
    const uint32_t moves = movesGenerated, times = timesGenerated;
    EXPECT_FALSE(QuiescenceMoves().empty());
    EXPECT_EQ(movesGenerated, moves);
    EXPECT_EQ(timesGenerated, times);
}

}  // namespace
