// SetUpPosition, the one set-up behind LoadFen, setboard and the edit block: a playable
// description becomes a consistent position at the ply of its fifty-move count with its rights
// trimmed to the pieces at home; anything else is refused with its reason and leaves the position
// as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "position/consistency.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "position/setup.h"
#include "support/test_support.h"

namespace {

// Starting point for cases that ask for every castling right, so a right missing from the result
// must have been dropped by the set-up itself.
constexpr uint8_t AllRights = WhiteKingSide | WhiteQueenSide | BlackKingSide | BlackQueenSide;

// Reads exactly two characters and checks neither: "e3" gives MakeSquare(5, 3), with files and
// ranks both counted from 1.
Square Sq(const char* name) { return MakeSquare(name[0] - 'a' + 1, name[1] - '0'); }

// "Ke1" is a white king on e1, "ke8" a black king on e8.
PositionDescription Describe(const std::vector<const char*>& pieces, Colour side, uint8_t rights,
                             const char* ep = nullptr) {
    // Nothing here tests whether the pieces make a legal position, so the same builder serves both
    // the playable and the refused cases. If two entries name one square, the later one wins.
    PositionDescription d;
    ClearDescription(d);
    for (const char* p : pieces) {
        const char* letters = "pnbrqk";
        // Setting bit 0x20 lowers an ASCII letter: 'K' (0x4B) becomes 'k' (0x6B), while 'k' stays
        // as it is.
        const char lower = static_cast<char>(p[0] | 0x20);
        // The letter's index is the shift from Pawn, so the order of "pnbrqk" has to match the
        // order of the piece bits: 'n' is index 1 and gives Pawn << 1. The first character must be
        // one of the six letters, because strchr returns null for others.
        const PieceCode kind = static_cast<PieceCode>(Pawn << (strchr(letters, lower) - letters));
        const Colour colour = p[0] == lower ? Black : White;
        d.cells[Sq(p + 1)] = static_cast<PieceCode>(kind | colour);
    }
    d.side = side;
    d.rights = rights;
    d.ep = ep != nullptr ? Sq(ep) : NoEpSquare;
    return d;
}

// A null error selects the accepting half of the test. kept is compared only there, so refused
// cases simply leave it 0.
struct SetUpCase {
    const char* name;
    std::vector<const char*> pieces;
    Colour side;
    uint8_t rights;  // asked for
    const char* ep;
    const char* error;  // part of the reason, or null when the position is playable
    uint8_t kept;       // the rights that stand after the set-up
};

// Must stay above setUpCases: both are initialised at run time in order of definition, and the
// table copies this vector.
const std::vector<const char*> Castles = {"Ke1", "Ra1", "Rh1", "ke8", "ra8", "rh8"};

// Most refusals sit one step from a playable case. A king and fifteen pawns fill the list, and Ph3
// makes seventeen; ra1 and nf3 give a double check, and nd3 adds the third. In
// rook_of_the_other_colour_is_no_rook the knights on d1 and d8 block the rank, so that neither
// rook gives check.
const SetUpCase setUpCases[] = {
    {"bare_kings", {"Ke1", "ke8"}, White, 0, nullptr, nullptr, 0},
    {"black_to_move", {"Ke1", "Pe2", "ke8", "pe7"}, Black, 0, nullptr, nullptr, 0},
    {"all_rights_at_home", Castles, White, AllRights, nullptr, nullptr, AllRights},
    {"rights_asked_for_are_the_most", Castles, White, WhiteKingSide, nullptr, nullptr,
     WhiteKingSide},
    {"rook_away_drops_its_right", {"Ke1", "Ra1", "Rh2", "ke8", "ra8", "rh8"}, White, AllRights,
     nullptr, nullptr, WhiteQueenSide | BlackKingSide | BlackQueenSide},
    {"king_away_drops_both", {"Ke1", "Ra1", "Rh1", "kd8", "ra8", "rh8"}, White, AllRights, nullptr,
     nullptr, WhiteKingSide | WhiteQueenSide},
    {"rook_of_the_other_colour_is_no_rook",
     {"Ke1", "Nd1", "ra1", "Rh1", "ke8", "nd8", "Ra8", "rh8"}, White,
     AllRights, nullptr, nullptr, WhiteKingSide | BlackKingSide},
    {"en_passant_after_a_push", {"Ke1", "Pe4", "ke8"}, Black, 0, "e3", nullptr, 0},
    {"side_to_move_in_double_check", {"Ke1", "ra1", "nf3", "ke8"}, White, 0, nullptr, nullptr, 0},
    {"sixteen_pieces_fill_the_list",
     {"Ke1", "Pa2", "Pb2", "Pc2", "Pd2", "Pe2", "Pf2", "Pg2", "Ph2", "Pa3", "Pb3", "Pc3", "Pd3",
      "Pe3", "Pf3", "Pg3", "ke8"},
     White, 0, nullptr, nullptr, 0},
    {"seventeen_pieces_overflow_it",
     {"Ke1", "Pa2", "Pb2", "Pc2", "Pd2", "Pe2", "Pf2", "Pg2", "Ph2", "Pa3", "Pb3", "Pc3", "Pd3",
      "Pe3", "Pf3", "Pg3", "Ph3", "ke8"},
     White, 0, nullptr, "White has more than 16", 0},
    {"no_black_king", {"Ke1"}, White, 0, nullptr, "Black needs exactly one king", 0},
    {"no_white_king", {"ke8", "Qd1"}, Black, 0, nullptr, "White needs exactly one king", 0},
    {"two_white_kings", {"Ke1", "Kd4", "ke8"}, White, 0, nullptr, "White needs exactly one king",
     0},
    {"white_pawn_on_rank_8", {"Ke1", "Pa8", "ke6"}, White, 0, nullptr, "rank 8", 0},
    {"black_pawn_on_rank_1", {"Ke1", "ph1", "ke8"}, White, 0, nullptr, "rank 1", 0},
    {"side_not_to_move_in_check", {"Ke1", "re2", "ke8"}, Black, 0, nullptr,
     "not to move is in check", 0},
    {"kings_side_by_side", {"Ke1", "kd1"}, White, 0, nullptr, "not to move is in check", 0},
    {"triple_check", {"Ke1", "ra1", "nd3", "nf3", "ke8"}, White, 0, nullptr, "more than two", 0},
    {"en_passant_on_the_wrong_rank", {"Ke1", "Pe4", "ke8"}, White, 0, "e3", "rank 6", 0},
    {"en_passant_behind_no_push", {"Ke1", "Pe2", "ke8"}, Black, 0, "e3", "two-step", 0},
};

// Loads a position unlike any in the table before each case, so a refusal that changed something
// shows up, and so does an acceptance that left old pieces behind.
class SetUpPositionCase : public ::testing::TestWithParam<SetUpCase> {
  protected:
    void SetUp() override {
        SetUpEngine("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    }
};

TEST_P(SetUpPositionCase, PlayableIsSetUpAndTheRestRefusedWhole) {
    const SetUpCase& c = GetParam();
    const PositionDescription d = Describe(c.pieces, c.side, c.rights, c.ep);
    PositionSnapshot before;
    TakeSnapshot(&before);

    bool done = false;
    std::string error;
    // CaptureOutput returns the printed text, so the result of the call has to leave the lambda
    // through done.
    const std::string output = CaptureOutput([&] { done = SetUpPosition(d, &error); });

    if (c.error != nullptr) {
        EXPECT_FALSE(done);
        EXPECT_EQ(output, "");
        EXPECT_NE(error.find(c.error), std::string::npos) << "reason: " << error;
        std::string why;
        EXPECT_TRUE(SnapshotMatches(before, &why)) << why;
        // Runs after the snapshot comparison, so that comparison judges the first call alone.
        EXPECT_FALSE(SetUpPosition(d, nullptr)); // the reason is optional
        return;
    }
    // Stops here on a refusal, since the checks below would otherwise read the fixture's position.
    ASSERT_TRUE(done) << error;
    EXPECT_EQ(output, "\n"); // the board clear's empty line
    EXPECT_EQ(gamePly, 0);
    EXPECT_EQ(sideToMove, c.side);
    EXPECT_EQ(castlingRights[0], c.kept);
    EXPECT_EQ(epSquare[0], c.ep != nullptr ? Sq(c.ep) : NoEpSquare);
    EXPECT_EQ(lastIrreversible[0], 0);
    for (int s = 0; s < BoardCells; ++s) EXPECT_EQ(board[s], d.cells[s]) << "cell " << s;
    EXPECT_TRUE(SameKey(keyHistory[0], ComputePositionKey()));
    // The baseline has to be taken from the new position before the consistency check runs.
    SetConsistencyBaseline();
    std::string why;
    EXPECT_TRUE(PositionIsConsistent(&why)) << why;
    // The lists run rank 8 to rank 1, a to h: the order a FEN lists the pieces in.
    for (Colour colour : {White, Black}) {
        // Starts at 1 because each entry is compared with the one before it. Ke1, Ra1 and Rh1 must
        // be listed as a1, e1, h1, whatever order the description named them in.
        for (int i = 1; i < pieceCount[colour]; ++i) {
            const Square prev = pieceList[colour][i - 1].square;
            const Square s = pieceList[colour][i].square;
            EXPECT_TRUE(RankOf(prev) > RankOf(s) || (RankOf(prev) == RankOf(s) && prev < s));
        }
    }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Descriptions, SetUpPositionCase, ::testing::ValuesIn(setUpCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The FEN loader and a description of the same position set up the same position, key included.
TEST(SetUpPosition, GivesWhatLoadFenGives) {
    SetUpEngine("r3k2r/8/8/8/4P3/8/8/R3K2R b Kq e3 0 1");
    PositionSnapshot fromFen;
    TakeSnapshot(&fromFen);
    const PositionDescription d = Describe(Castles, Black, WhiteKingSide | BlackQueenSide, "e3");
    PositionDescription withPawn = d;
    // Castles has no pawn, and the e3 en passant square needs the white pawn on e4 that the FEN
    // has.
    withPawn.cells[Sq("e4")] = Pawn | White;
    // Replaces the FEN's position first; otherwise the final comparison would pass even if
    // SetUpPosition changed nothing.
    SetUpEngine();
    bool done = false;
    CaptureOutput([&] { done = SetUpPosition(withPawn, nullptr); });
    ASSERT_TRUE(done);
    std::string why;
    EXPECT_TRUE(SnapshotMatches(fromFen, &why)) << why;
}

// The fifty-move count and the move number: the position stands as many plies into the game as
// the count says (at most 100), with no irreversible move since ply 0 and no position below it;
// the move number numbers the moves from there.
struct CounterCase {
    const char* name;
    uint32_t halfmoves;
    uint32_t moveNumber;
    Colour side;
    uint16_t ply;
    uint32_t numbers[3];  // the numbers of the moves made at ply, ply + 1 and ply + 2
};

const CounterCase counterCases[] = {
    {"fresh_count", 0, 1, White, 0, {1, 1, 2}},
    {"black_to_move", 30, 12, Black, 30, {12, 13, 13}},
    {"count_beyond_the_rule", 150, 80, White, 100, {80, 80, 81}},
    {"move_number_zero_reads_as_one", 0, 0, Black, 0, {1, 2, 2}},
};

class SetUpCounters : public ::testing::TestWithParam<CounterCase> {};

TEST_P(SetUpCounters, StandAtTheCountWithNoPositionBelowIt) {
    const CounterCase& c = GetParam();
    SetUpEngine();
    PositionDescription d = Describe({"Ke1", "Ra1", "ke8"}, c.side, WhiteQueenSide);
    d.halfmoves = c.halfmoves;
    d.moveNumber = c.moveNumber;
    // An earlier game's record below the set-up ply, as a process that played one keeps it.
    for (int i = 0; i <= 120; ++i) {
        gameMoves[i].to = MakeSquare(4, 4);
        plyToSquare[i] = MakeSquare(4, 4);
    }
    bool done = false;
    CaptureOutput([&] { done = SetUpPosition(d, nullptr); });
    ASSERT_TRUE(done);
    EXPECT_EQ(gamePly, c.ply);
    // No move leads to the set-up: a takeback of the first move must not find an old square.
    EXPECT_EQ(plyToSquare[c.ply], 0);
    EXPECT_EQ(setUpPly, c.ply);
    EXPECT_EQ(gameMovesCount, c.ply);
    EXPECT_EQ(lastIrreversible[c.ply], 0);
    EXPECT_EQ(castlingRights[c.ply], WhiteQueenSide);
    EXPECT_TRUE(SameKey(keyHistory[c.ply], ComputePositionKey()));
    for (int i = 0; i < c.ply; ++i) EXPECT_TRUE(SameKey(keyHistory[i], HashKey{0, 0})) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MoveNumberAt(c.ply + i), c.numbers[i]) << i;
    SetConsistencyBaseline();
    std::string why;
    EXPECT_TRUE(PositionIsConsistent(&why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Counts, SetUpCounters, ::testing::ValuesIn(counterCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The FEN's two counters reach the set-up; a new start position begins at ply 0 and move 1.
TEST(LoadFenCounters, ReachTheSetUpAndTheStartPositionResetsThem) {
    SetUpEngine("4k3/8/8/8/8/8/8/R3K3 b Q - 37 52");
    EXPECT_EQ(gamePly, 37);
    EXPECT_EQ(setUpPly, 37);
    EXPECT_EQ(setUpMoveNumber, 52u);
    EXPECT_EQ(setUpSide, Black);
    SetUpEngine("4k3/8/8/8/8/8/8/R3K3 w Q -");
    EXPECT_EQ(gamePly, 0);
    EXPECT_EQ(setUpMoveNumber, 1u);
    SetUpEngine();
    EXPECT_EQ(setUpPly, 0);
    EXPECT_EQ(setUpSide, White);
}

} // namespace
