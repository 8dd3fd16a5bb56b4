// Attack tests, pins and checkers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board/attacks.h"
#include "board/move_tables.h"
#include "board/test_moves.h"
#include "support/test_support.h"

namespace {

// Sets up a position from a FEN string, runs one board query on it and compares the answer with a
// hand-worked table. Two tables drive the parametrised suites: one asks whether a colour attacks a
// square, the other which pieces are pinned and which give check. The queries share global state:
// SetUpEngine must run first because it fills the board, and FindPinsAndChecks then leaves its
// result in checkCount, pinDirection and checkers, which the tests read. Directions are square
// steps counted outwards from the king, 16 for a rank and 1 for a file.
struct AttackCase {
    const char* name;
    const char* fen;
    const char* square;
    // The attacking side, independent of the side to move: the black pawn cases have White to move
    // and still expect the pawn on e5 to attack d4 and f4.
    Colour colour;
    uint8_t attacked;
};

// Many rows pair a hit with a near miss. With a rook on a1 and its own knight on b1, c1 is
// shielded but a7 is reached; asking the same a7 for Black gives 0, since the rook is White's.
const AttackCase attackCases[] = {
    {"StartF3ByWhite", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "f3", White, 1},
    {"StartE4ByWhite", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4", White, 0},
    {"StartF6ByBlack", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "f6", Black, 1},
    {"WhitePawnAttacksForwardLeft", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "d6", White, 1},
    {"WhitePawnAttacksForwardRight", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "f6", White, 1},
    {"WhitePawnNotBackwards", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "d4", White, 0},
    {"WhitePawnNotAhead", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e6", White, 0},
    {"BlackPawnAttacksDownwards", "4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "d4", Black, 1},
    {"BlackPawnAttacksF4", "4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "f4", Black, 1},
    {"BlackPawnNotUpwards", "4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "d6", Black, 0},
    {"EdgePawnHasOneTarget", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "b3", White, 1},
    {"RookBlockedByOwnKnight", "4k3/8/8/8/8/8/8/RN2K3 w - - 0 1", "c1", White, 0},
    {"RookUpTheFile", "4k3/8/8/8/8/8/8/RN2K3 w - - 0 1", "a7", White, 1},
    {"BishopAlongTheDiagonal", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "h6", White, 1},
    {"BishopBlockedByEnemy", "4k3/8/8/8/8/4p3/8/2B1K3 w - - 0 1", "f4", White, 0},
    {"QueenBothWays", "4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", "h8", White, 1},
    {"KnightJump", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", "g3", White, 1},
    {"KingNeighbour", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d2", White, 1},
    {"KingNotTwoAway", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e3", White, 0},
    {"ColourMatters", "4k3/8/8/8/8/8/8/RN2K3 w - - 0 1", "a7", Black, 0},
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in a
// failure; without it the struct would appear as raw bytes.
void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.name; }

class Attacked : public ::testing::TestWithParam<AttackCase> {};

TEST_P(Attacked, ByColour) {
    const AttackCase& c = GetParam();
    SetUpEngine(c.fen);
    EXPECT_EQ(IsAttacked(Sq(c.square), c.colour), c.attacked);
}

// The prefix registers this suite as Cases/Attacked, so it does not clash with the plain
// TEST(Attacked, ...) below. The case names become test names and must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Cases, Attacked, ::testing::ValuesIn(attackCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A slider behind the king's square is seen only when the king is lifted, as the king-move
// generator does.
TEST(Attacked, SliderBehindAKingIsBlockedByIt) {
    SetUpEngine("4k3/8/8/8/r3K3/8/8/8 w - - 0 1");
    EXPECT_EQ(IsAttacked(Sq("f4"), Black), 0);
    board[Sq("e4")] = Empty;
    EXPECT_EQ(IsAttacked(Sq("f4"), Black), 1);
    // The king was lifted by writing its board cell alone, so the same cell is restored to keep
    // the board in step with the piece lists.
    board[Sq("e4")] = King | White;
}

TEST(FirstPieceOnRay, FindsTheFirstOccupiedSquareOrNothing) {
    SetUpEngine("4k3/8/8/8/8/8/8/R2nK3 w - - 0 1");
    Square s = 0;
    PieceCode p = 0;
    // Ray 2 runs towards the h-file: from a1 it passes the empty b1 and c1 and stops at d1. The
    // piece comes back as plain Knight because a black piece carries no colour bit.
    EXPECT_TRUE(FirstPieceOnRay(14, straightRays[Sq("a1")][2], &s, &p));
    EXPECT_EQ(s, Sq("d1"));
    EXPECT_EQ(p, Knight);
    EXPECT_FALSE(FirstPieceOnRay(14, straightRays[Sq("a1")][0], &s, &p));  // up the empty a-file
    EXPECT_FALSE(FirstPieceOnRay(14, straightRays[Sq("a1")][3], &s, &p));  // no ray off the edge
}

struct PinCase {
    const char* name;
    const char* fen;
    uint8_t checks;
    // Expected pins: square and direction, up to three; a null square ends the list.
    struct Pin {
        const char* square;
        // Step from the king towards the pinned piece: with the king on e1 (37) and the bishop on
        // d2 (52) it is 15.
        int16_t direction;
    } pins[3];
    // Expected checkers in recording order (square, direction), up to two.
    struct Check {
        const char* square;
        // Step from the king to a checking slider, or 0 for a knight or pawn, which checks without
        // a line that could be blocked.
        int16_t direction;
    } checkers[2];
    // Pieces that must stay unpinned.
    const char* free[2];
};

const PinCase pinCases[] = {
    {"BishopPinnedOnTheDiagonal", "4k3/8/8/q7/8/8/3B4/4K3 w - - 0 1", 0, {{"d2", 15}}, {}, {}},
    {"RookAndKnightDoubleCheck", "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", 2, {}, {{"e8", 16}, {"d3", 0}}, {}},
    {"EnemyBishopBehindEnemyPawn", "4k3/8/8/8/b7/1p6/8/3K4 w - - 0 1", 0, {}, {}, {}},
    {"OwnPieceThenEnemyPawnIsNoPin", "4k3/8/8/8/b7/1p6/2P5/3K4 w - - 0 1", 0, {}, {}, {"c2"}},
    {"TwoOwnPiecesBlockAPin", "4k3/4r3/8/8/4N3/4B3/8/4K3 w - - 0 1", 0, {}, {}, {"e3", "e4"}},
    {"EnemyPieceOfTheWrongKindDoesNotPin", "4k3/8/8/8/4b3/8/4N3/4K3 w - - 0 1", 0, {}, {}, {"e2"}},
    {"PawnCheck", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, {}, {{"d2", 0}}, {}},
    {"BlackKingCheckedByWhitePawn", "4k3/5P2/8/8/8/8/8/4K3 b - - 0 1", 1, {}, {{"f7", 0}}, {}},
    {"QueenCheckDirectionPointsAtTheChecker", "4k3/8/8/8/8/8/8/q3K3 w - - 0 1", 1, {}, {{"a1", -1}}, {}},
    {"PinnedPieceAndCheckTogether", "4k3/8/8/8/8/2b5/8/r2RK3 w - - 0 1", 1, {{"d1", -1}}, {{"c3", 15}}, {}},
    // The rook's square comes first on the board, the bishop's ray first in the walk.
    {"DoubleCheckInRayOrderNotBoardOrder", "k7/7b/8/8/4K3/8/8/4r3 w - - 0 1", 2, {}, {{"h7", 17}, {"e1", -16}}, {}},
    {"KnightBeforePawn", "4k3/8/3n4/5p2/4K3/8/8/8 w - - 0 1", 2, {}, {{"d6", 0}, {"f5", 0}}, {}},
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class Pins : public ::testing::TestWithParam<PinCase> {};

// Just the squares named in a row are examined, so a piece that must not be pinned has to be
// listed in `free`; leaving it out of `pins` asserts nothing.
TEST_P(Pins, RecordPinsAndCheckers) {
    const PinCase& c = GetParam();
    SetUpEngine(c.fen);
    // Stale values must not survive a refresh.
    checkers[0].direction = 99;
    checkers[1].direction = 99;
    FindPinsAndChecks();
    EXPECT_EQ(checkCount, c.checks);
    for (const auto& pin : c.pins) {
        if (pin.square != nullptr) {
            EXPECT_EQ(pinDirection[Sq(pin.square)], pin.direction) << pin.square;
        }
    }
    for (const char* square : c.free) {
        if (square != nullptr) {
            EXPECT_EQ(pinDirection[Sq(square)], 0) << square;
        }
    }
    // An unlisted checker is an expectation too: its record must have direction 0, which the 99
    // written beforehand would break if the refresh skipped it. As knights and pawns also record
    // 0, checkCount is what tells a used record from an unused one.
    for (int i = 0; i < 2; i++) {
        if (c.checkers[i].square == nullptr) {
            EXPECT_EQ(checkers[i].direction, 0) << "record " << i;
            continue;
        }
        EXPECT_EQ(checkers[i].square, Sq(c.checkers[i].square)) << "record " << i;
        EXPECT_EQ(checkers[i].direction, c.checkers[i].direction) << "record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pins, ::testing::ValuesIn(pinCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A king surrounded by pinned pieces on all eight lines: every pin carries its ray step.
TEST(Pins, EveryDirectionCarriesItsStep) {
    // The king stands on e4 (85) with a white piece on every neighbouring square and a matching
    // black slider right behind each. Since the pinned pieces touch the king, the expected step is
    // the plain difference of squares: f5 is 102, and 102 - 85 = 17.
    SetUpEngine("7k/8/2q1r1b1/3PNP2/2rRKQr1/3PBP2/2b1r1q1/8 w - - 0 1");
    FindPinsAndChecks();
    EXPECT_EQ(checkCount, 0);
    const struct {
        const char* square;
        int16_t direction;
    } expected[] = {{"f5", 17}, {"d5", 15}, {"f3", -15}, {"d3", -17},
                    {"e5", 16}, {"e3", -16}, {"f4", 1},  {"d4", -1}};
    for (const auto& e : expected) EXPECT_EQ(pinDirection[Sq(e.square)], e.direction) << e.square;
}

}  // namespace
