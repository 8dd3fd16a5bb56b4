// The legality check for table moves against the generator as the oracle: every word a table
// entry can hold decodes to a move, and that move is accepted exactly when the generator lists
// it, in positions chosen for the hard cases (pins, checks, en passant, castling, promotion).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "position/init_engine.h"
#include "position/make_move.h"
#include "search/search.h"
#include "support/search_fixture.h"
#include "tables/transposition.h"

namespace {

struct LegalityCase {
    const char* name;
    const char* fen;
};

const LegalityCase legalityCases[] = {
    {"Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"EnPassantExposesKingOnRank", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1"},
    {"EnPassantDiagonalPin", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1"},
    {"EnPassantGivesCheck", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1"},
    {"CastlingRightsLostByCaptures", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1"},
    {"CastlingPreventedByAttacks", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1"},
    {"PromoteOutOfCheck", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1"},
    {"DiscoveredCheck", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1"},
    {"DoubleCheck", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1"},
    {"PinnedPieces", "4k3/4r3/8/b7/7q/8/3NRP2/4K3 w - - 0 1"},
    {"EnPassantEvasion", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1"},
    {"UnderPromotions", "1n1k4/P1P5/8/8/8/8/6pp/4K1N1 b - - 0 1"},
};

// Every table word that can stand for a move of a piece of the side to move: any from-square with
// an own piece, any to-square, each of the eight kinds and, for promotions, the four pieces.
std::vector<Move> DecodedCandidates(bool everyFromSquare) {
    std::vector<Move> moves;
    for (uint32_t from = 0; from < 64; ++from) {
        const PieceCode mover = board[indexSquare[from]];
        if (!everyFromSquare && !IsPieceOf(mover, sideToMove)) continue;
        for (uint32_t to = 0; to < 64; ++to) {
            for (uint32_t kind = 0; kind < 8; ++kind) {
                const uint32_t promotions = (codeToKind[kind] & Promotion) ? 4 : 1;
                for (uint32_t promotion = 0; promotion < promotions; ++promotion) {
                    const uint32_t word = from << 26 | to << 20 | promotion << 18 | kind << 15;
                    moves.push_back(DecodeTableMove(word));
                }
            }
        }
    }
    return moves;
}

bool Listed(const std::vector<Move>& legal, const Move& move) {
    for (const Move& m : legal) {
        if (SameMove(m, move)) return true;
    }
    return false;
}

void ExpectAgreement(bool everyFromSquare) {
    const std::vector<Move> legal = LegalMoves();
    const std::vector<PieceCode> cells(board.All(), board.All() + BoardCells);
    int accepted = 0;
    for (const Move& move : DecodedCandidates(everyFromSquare)) {
        const bool listed = Listed(legal, move);
        ASSERT_EQ(IsLegalMove(move), listed)
            << "from " << move.from << " to " << move.to << " flags " << int(move.flags)
            << " promotion " << int(move.promotion);
        accepted += listed;
    }
    // Every generated move can be written into the table and comes back accepted.
    for (const Move& move : legal)
        EXPECT_TRUE(IsLegalMove(move));
    EXPECT_EQ(accepted, static_cast<int>(legal.size()));
    EXPECT_EQ(std::vector<PieceCode>(board.All(), board.All() + BoardCells), cells);
}

class TableMoveLegality : public ::testing::TestWithParam<LegalityCase> {};

TEST_P(TableMoveLegality, AcceptsExactlyTheGeneratedMoves) {
    SetUpSearch(GetParam().fen);
    ExpectAgreement(true);
}

// One ply further, in every position reached: the positions after captures, checks and double
// pushes bring the en-passant squares, checks and changed castling rights into play.
TEST_P(TableMoveLegality, AcceptsExactlyTheGeneratedMovesOnePlyOn) {
    SetUpSearch(GetParam().fen);
    for (const Move& move : LegalMoves()) {
        MakeMove(move);
        ExpectAgreement(false);
        UnmakeMove();
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, TableMoveLegality, ::testing::ValuesIn(legalityCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(TableMoveFit, QuickTestsOfTheSearch) {
    SetUpSearch("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    struct FitCase {
        Move move;
        bool fits;
    };
    const FitCase cases[] = {
        {{MakeSquare(5, 1), MakeSquare(5, 2), 0, 0, 0}, true},  // own king, empty target
        {{MakeSquare(5, 8), MakeSquare(5, 7), 0, 0, 0}, false}, // the opponent's king
        {{MakeSquare(1, 1), MakeSquare(1, 2), 0, 0, 0}, false}, // nothing on from
        {{MakeSquare(5, 5), MakeSquare(4, 6), 0, 0, EnPassant | Capture}, true},
        {{MakeSquare(5, 5), MakeSquare(4, 5), 0, 0, Capture}, true},  // an enemy on to
        {{MakeSquare(5, 5), MakeSquare(5, 6), 0, 0, Capture}, false}, // nothing to capture
        {{MakeSquare(5, 1), MakeSquare(5, 5), 0, 0, Capture}, false}, // own piece on to
        {{MakeSquare(5, 1), MakeSquare(5, 5), 0, 0, 0}, false},       // quiet onto a piece
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(TableMoveFitsBoard(c.move), c.fits) << c.move.from << "-" << c.move.to;
    }
}

} // namespace
