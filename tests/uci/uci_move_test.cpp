// UCI move words: every legal move formats to the word that names it and back, and words that
// name no legal move are refused.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "support/search_fixture.h"
#include "support/test_support.h"
#include "uci/uci_move.h"

namespace {

// Converts engine moves to UCI words and back, and checks the texts and the refusals against
// tables of positions. A word has a meaning only in the position on the board, so SetUpEngine
// comes before any lookup with FindUciMove, LegalMoves or FindMove. Format wraps the engine's
// formatter for all tests that need the text, and the lookup gives its move through a pointer and
// its success as the return value.
std::string Format(const Move& move) {
    char text[UciMoveTextSize];
    FormatCoordinateMove(move, text);
    return text;
}

// Positions with every kind of move: castling both ways for both colours, en passant, pushes
// and captures that promote to each piece.
const char* const roundTripPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
    "1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1",
    "1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 b - - 0 1",
};

TEST(UciMove, EveryLegalMoveReadsBackAsItself) {
    for (const char* fen : roundTripPositions) {
        SetUpEngine(fen);
        // The round trip also shows that no two legal moves share a word: one of them would read
        // back as the other and fail SameMove.
        for (const Move& move : LegalMoves()) {
            const std::string word = Format(move);
            Move found{};
            // Stops the test on a refusal, since found would then hold no move worth comparing.
            ASSERT_TRUE(FindUciMove(word.c_str(), &found)) << fen << " " << word;
            EXPECT_TRUE(SameMove(found, move)) << fen << " " << word;
        }
    }
}

struct FormatCase {
    const char* fen;
    const char* coordinates; // the legal move, as the test fixture finds it
    const char* word;
};

// Castling is written as the king's own step of two files, en passant with the square the pawn
// lands on (f6, not f5 where the captured pawn stands), and the promotion letter is small for both
// colours.
const FormatCase formatCases[] = {
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e1g1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "e1c1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "e8g8"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "e8c8"},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", "e5f6"},
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1", "a7a8q", "a7a8q"},
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1", "a7b8r", "a7b8r"},
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1", "c7c8b", "c7c8b"},
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 b - - 0 1", "h2g1n", "h2g1n"},
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 b - - 0 1", "f2f1q", "f2f1q"},
};

TEST(UciMove, FormatsCastlingEnPassantAndPromotions) {
    for (const FormatCase& c : formatCases) {
        SetUpEngine(c.fen);
        // FindMove supplies the engine's full move, so the formatter gets the same data as in play
        // and not just two squares.
        EXPECT_EQ(Format(FindMove(c.coordinates)), c.word) << c.fen;
    }
}

TEST(UciMove, NullMoveAndOffBoardSquaresFormatAsNullMove) {
    EXPECT_EQ(Format(Move{}), "0000");
    // Files and ranks count from 1, so file 0 here and rank 9 below are off the board. One case
    // has the bad square as origin, the other as target; either is enough to give the null word.
    EXPECT_EQ(Format(Move{MakeSquare(0, 1), MakeSquare(5, 4), 0, 0, 0}), "0000");
    EXPECT_EQ(Format(Move{MakeSquare(5, 2), MakeSquare(5, 9), 0, 0, 0}), "0000");
}

struct RefusedCase {
    const char* fen;
    const char* word;
};

// A word must fit in full: a letter or square too many is refused even when it begins with a legal
// move, as in "e2e4q" and "e2e4e4". The null word and the empty word are refused too, so a caller
// never gets a move for them.
const RefusedCase refusedCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e5"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e7e5"},  // the other side
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4q"}, // no promotion
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "E2E4"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2-e4"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "0000"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "i2i4"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4e4"},
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1", "a7a8"}, // the piece must be named
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1", "a7a8k"},
    {"1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1", "a7a8p"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "e1g1"},    // no castling rights
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1"}, // king takes rook is not castling
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5d6"}, // too late
};

TEST(UciMove, WordsThatNameNoLegalMoveAreRefused) {
    for (const RefusedCase& c : refusedCases) {
        SetUpEngine(c.fen);
        // Cleared for each case, so that no move is carried over from the one before.
        Move found{};
        EXPECT_FALSE(FindUciMove(c.word, &found)) << c.fen << " '" << c.word << "'";
    }
}

TEST(UciMove, PromotionLetterMayBeCapital) {
    SetUpEngine("1r2k3/P1P5/8/8/8/8/5p1p/3K2R1 w - - 0 1");
    Move found{};
    // Only the promotion letter is lenient; squares in capitals, such as "E2E4", are refused.
    ASSERT_TRUE(FindUciMove("a7b8N", &found));
    EXPECT_TRUE(SameMove(found, FindMove("a7b8n")));
}

} // namespace
