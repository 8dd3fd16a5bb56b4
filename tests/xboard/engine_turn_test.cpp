// The engine's turn: when it resigns, when it offers a draw, how it answers an offer, and what
// it sends and plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xboard/xboard_helpers.h"
#include "xboard/command_loop.h"
#include "xboard/engine_turn.h"
#include "position/setup.h"
#include "position/make_move.h"
#include "search/driver.h"
#include "search/time_control.h"

namespace {

// Scores are fed in order, one per search. Only the last may bring a resignation; every earlier
// one must not. A row needs at least one score, since the test takes the last element.
struct ResignCase {
    const char* name;
    std::vector<int16_t> scores;
    bool resigns;  // on the last score
};

// A score must be below -7800 to count, and any other sets the count back to zero. In the fourth
// row the count runs 1, 2, 0, 1, 2 and never reaches three; in the last it runs 1, 2, 0, 1, 2, 3
// and the engine resigns.
const ResignCase resignCases[] = {
    {"three_losing_searches", {-7801, -9990, -9998}, true},
    {"two_are_not_enough", {-7801, -7801}, false},
    {"exactly_the_threshold_is_not_losing", {-7800, -7800, -7800}, false},
    {"threshold_resets_the_count", {-7801, -7801, -7800, -7801, -7801}, false},
    {"better_score_resets_the_count", {-7801, -7801, 50, -7801, -7801, -7801}, true},
};

class Resignation : public ::testing::TestWithParam<ResignCase> {};

TEST_P(Resignation, FollowsTheLosingSearchesInARow) {
    // The count of losing searches lives outside the test, so it must start from zero or a row
    // could resign too early.
    ResetEngineTurn();
    const std::vector<int16_t>& scores = GetParam().scores;
    for (size_t i = 0; i + 1 < scores.size(); i++) {
        EXPECT_FALSE(CountTowardsResignation(scores[i])) << "search " << i + 1;
    }
    EXPECT_EQ(CountTowardsResignation(scores.back()), GetParam().resigns);
}

INSTANTIATE_TEST_SUITE_P(Scores, Resignation, ::testing::ValuesIn(resignCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Move counts at which a turn with the given score offers a draw, over first..last.
std::vector<uint32_t> OfferCounts(uint32_t first, uint32_t last, int16_t score) {
    // Reset once and not inside the loop: whether a move brings an offer depends on the offer made
    // the move before, so that state has to carry over from one count to the next.
    ResetEngineTurn();
    std::vector<uint32_t> offers;
    for (uint32_t n = first; n <= last; n++) {
        // ConsiderDrawOffer is given only the score and takes the move count from this global.
        engineMoveCount = n;
        const std::string output = CaptureOutput([&] { ConsiderDrawOffer(score); });
        if (!output.empty()) {
            EXPECT_EQ(output, "\noffer draw\n");
            offers.push_back(n);
        }
    }
    engineMoveCount = 0;
    return offers;
}

// An offer at 120 keeps 121 silent, and 122 offers again. A score of -250 follows the same rhythm
// as a level one.
TEST(DrawOffer, EverySecondMoveFrom120) {
    EXPECT_EQ(OfferCounts(115, 126, 0), (std::vector<uint32_t>{120, 122, 124, 126}));
    EXPECT_EQ(OfferCounts(118, 123, -250), (std::vector<uint32_t>{120, 122}));
}

// After the offer at 150 the next move offers again instead of staying silent, which shifts the
// later offers from even counts to odd ones: 153, 155. The same happens at 190.
TEST(DrawOffer, AnOfferAtTheListedCountsIsRepeatedOnTheNextMove) {
    EXPECT_EQ(OfferCounts(148, 156, 0), (std::vector<uint32_t>{148, 150, 151, 153, 155}));
    EXPECT_EQ(OfferCounts(188, 193, 0), (std::vector<uint32_t>{188, 190, 191, 193}));
}

// A score of 1 is enough to stop offers. The second part starts with an offer on record, which a
// positive score must wipe without any output.
TEST(DrawOffer, NeverWithAPositiveScoreWhichAlsoClearsTheLastOffer) {
    EXPECT_TRUE(OfferCounts(120, 140, 1).empty());
    drawOffered = 1;
    engineMoveCount = 130;
    EXPECT_EQ(CaptureOutput([] { ConsiderDrawOffer(5); }), "");
    EXPECT_EQ(drawOffered, 0u);
    engineMoveCount = 0;
}

// The engine accepts when it has an offer of its own on record, even at a score of 500, or when
// its last score is -300 or lower. The rows at -300 and -299 pin that bound.
struct DrawAnswerCase {
    const char* name;
    uint32_t offered;
    int16_t score;
    bool accepts;
};

const DrawAnswerCase drawAnswerCases[] = {
    {"after_own_offer", 1, 500, true},
    {"clearly_worse", 0, -300, true},
    {"slightly_worse_declines", 0, -299, false},
    {"level_declines", 0, 0, false},
};

class DrawAnswering : public ::testing::TestWithParam<DrawAnswerCase> {};

TEST_P(DrawAnswering, AcceptsByOfferingOrDeclinesInThreeTexts) {
    // DrawAnswer has no parameters: the offer on record and the last search's score are its input,
    // and both are globals that must be cleared at the end.
    drawOffered = GetParam().offered;
    lastScore = GetParam().score;
    const std::string output = CaptureOutput([] { DrawAnswer(); });
    if (GetParam().accepts) {
        EXPECT_EQ(output, "\noffer draw\n");
    } else {
        EXPECT_EQ(output, "\ndraw offer declined!\nZorvani is still optimistic about it's "
                          "chances\nto win!\n");
    }
    EXPECT_EQ(drawOffered, GetParam().offered) << "answering changes nothing";
    drawOffered = 0;
    lastScore = 0;
}

// After "xboard" a decline is silence: a GUI takes any line with the words "offer" and "draw"
// for an offer, and an offer in reply to the opponent's is an acceptance.
TEST_P(DrawAnswering, AfterXboardDeclinesInSilence) {
    xboardMode = 1;
    drawOffered = GetParam().offered;
    lastScore = GetParam().score;
    EXPECT_EQ(CaptureOutput([] { DrawAnswer(); }), GetParam().accepts ? "\noffer draw\n" : "");
    EXPECT_EQ(drawOffered, GetParam().offered) << "answering changes nothing";
    drawOffered = 0;
    lastScore = 0;
    // Back to console mode, as the decline text expected by the test above appears only there.
    xboardMode = 0;
}

INSTANTIATE_TEST_SUITE_P(States, DrawAnswering, ::testing::ValuesIn(drawAnswerCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- The whole turn, with a real search ----

constexpr const char* MateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

// The rook mates on a8, since the king on g8 is shut in by its own pawns. That makes both the move
// and the score of 9999 certain even at depth 2.
TEST(EngineTurn, SendsAndPlaysTheMoveAndWhispersOnAServer) {
    SetUpEngine(MateInOne);
    ResetEngineTurn();
    timeBudget = DepthOnlyBudget;
    engineSide = White;
    icsMode = 1;
    engineMoveCount = 0;
    int16_t score = 0;
    bool moved = false;
    // The flags start opposite to what is expected, so the checks fail if EngineTurn leaves them
    // unset.
    bool resigned = true;
    const std::string output =
        CaptureOutput([&] { resigned = EngineTurn(2, &score, &moved); });
    icsMode = 0;
    EXPECT_FALSE(resigned);
    EXPECT_TRUE(moved);
    EXPECT_EQ(score, 9999);
    EXPECT_NE(output.find("move  a1-a8 \ntellics whisper kibitz  a1-a8 \n"), std::string::npos)
        << output;
    EXPECT_EQ(gamePly, 1);
    EXPECT_STREQ(gameMoveText[0], " a1-a8 ");
    EXPECT_EQ(engineMoveCount, 1u);
    // Both counters must be back at zero after the turn, so that the next search starts with
    // nothing left in the lists.
    EXPECT_EQ(nrMoveLists, 0);
    EXPECT_EQ(nrPathMoves, 0);
    engineMoveCount = 0;
}

// After "xboard" the move goes out in the protocol's coordinates; the game record keeps the
// engine's own text.
struct ProtocolMoveCase {
    const char* name;
    const char* fen;
    const char* output;
    const char* recorded;
};

// In the game record the promotion letter takes the place of the closing blank: " a1-a8 " and "
// c7-c8q" are both seven characters long. The protocol form drops the dash and the blanks.
const ProtocolMoveCase protocolMoveCases[] = {
    {"plain_move", MateInOne, "move a1a8\ntellics whisper kibitz a1a8\n", " a1-a8 "},
    {"promotion_with_its_letter", "k7/2P5/1K6/8/8/8/8/8 w - - 0 1",
     "move c7c8q\ntellics whisper kibitz c7c8q\n", " c7-c8q"},
};

class ProtocolMove : public ::testing::TestWithParam<ProtocolMoveCase> {};

TEST_P(ProtocolMove, AfterXboardTheMoveIsInCoordinates) {
    const ProtocolMoveCase& c = GetParam();
    SetUpEngine(c.fen);
    ResetEngineTurn();
    timeBudget = DepthOnlyBudget;
    xboardMode = 1;
    icsMode = 1;
    showThinking = 0;
    engineSide = White;
    int16_t score = 0;
    bool moved = false;
    const std::string output = CaptureOutput([&] { EngineTurn(2, &score, &moved); });
    // The modes are put back before ASSERT_TRUE, which leaves the test at once on failure and
    // would otherwise let them leak into later tests.
    icsMode = 0;
    xboardMode = 0;
    ASSERT_TRUE(moved);
    EXPECT_NE(output.find(c.output), std::string::npos) << output;
    EXPECT_STREQ(gameMoveText[0], c.recorded);
    engineMoveCount = 0;
}

INSTANTIATE_TEST_SUITE_P(Moves, ProtocolMove, ::testing::ValuesIn(protocolMoveCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Depth 0 asks for an evaluation without a search. The score starts at 123 and the flag at true,
// so the test can tell a value left alone from one written.
TEST(EngineTurn, EvaluationOnlyPlaysNothing) {
    SetUpEngine(MateInOne);
    ResetEngineTurn();
    engineSide = White;
    int16_t score = 123;
    bool moved = true;
    const std::string output = CaptureOutput([&] { EngineTurn(0, &score, &moved); });
    EXPECT_FALSE(moved);
    EXPECT_EQ(score, 123) << "an evaluation does not replace the last search's score";
    EXPECT_EQ(output.find("move "), std::string::npos) << output;
    EXPECT_EQ(gamePly, 0);
}

TEST(EngineTurn, ResignsInsteadOfTheThirdLosingMove) {
    // Black is mated next move whatever it plays; two earlier losing searches are on record.
    SetUpEngine("k7/8/1K6/8/8/8/8/7R b - - 0 1");
    ResetEngineTurn();
    timeBudget = DepthOnlyBudget;
    // Set by hand to stand for two earlier searches, so the single search below brings the third.
    // Black's only move is to b8, after which the rook mates on h8.
    losingSearches = 2;
    engineSide = Black;
    int16_t score = 0;
    bool moved = true;
    bool resigned = false;
    const std::string output =
        CaptureOutput([&] { resigned = EngineTurn(3, &score, &moved); });
    EXPECT_TRUE(resigned);
    EXPECT_FALSE(moved);
    // Unlike an evaluation, a search that ends in resignation still reports its score, here below
    // the resignation threshold.
    EXPECT_LT(score, -7800);
    // "resign\n" is seven characters long and must be the very last output. Anything shorter would
    // make substr throw instead of failing the comparison.
    EXPECT_EQ(output.substr(output.size() - 7), "resign\n");
    EXPECT_EQ(output.find("move "), std::string::npos);
    EXPECT_EQ(gamePly, 0);
    // Clears the losing searches, so a later test does not begin close to resigning.
    ResetEngineTurn();
}

} // namespace
