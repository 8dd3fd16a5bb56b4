// The 7-character move text: what the GUI receives for our moves, what the game record and the
// thinking lines show, and what the opponent's words are matched against.
#include <gtest/gtest.h>

#include <string>

#include "xboard/xboard_helpers.h"
#include "board/move_text.h"

namespace {

// Sets up a position, picks a legal move from it and compares the formatted text character by
// character. The text depends on more than the move: castling is written with zeros when the
// engine's own side makes it and as a king move otherwise, so each case also fixes engineSide. Two
// further tests feed the formatter squares off the board and check the letter used for a promotion
// piece.
constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* WhiteCastles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* BlackCastles = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
constexpr const char* WhitePromotes = "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* BlackPromotes = "4k3/8/8/8/8/8/p7/4K3 b - - 0 1";

struct TextCase {
    const char* name;
    const char* fen;
    Colour engine;
    const char* from;
    const char* to;
    // Piece kind without a colour, used to choose among promotions that share both squares; 0 for
    // other moves.
    PieceCode promotionKind;
    // Seven characters: a blank, the from-square, a hyphen, the to-square, then a promotion letter
    // or a blank. Castling is padded to the same width.
    const char* text;
};

const TextCase textCases[] = {
    {"pawn_push", Start, Black, "e2", "e4", 0, " e2-e4 "},
    {"knight_move_has_no_letter", Start, Black, "g1", "f3", 0, " g1-f3 "},
    {"opponent_castles_king_side_as_king_move", WhiteCastles, Black, "e1", "g1", 0, " e1-g1 "},
    {"opponent_castles_queen_side_as_king_move", WhiteCastles, Black, "e1", "c1", 0, " e1-c1 "},
    {"engine_castles_king_side", WhiteCastles, White, "e1", "g1", 0, "  0-0  "},
    {"engine_castles_queen_side", WhiteCastles, White, "e1", "c1", 0, " 0-0-0 "},
    {"black_opponent_castles_king_side", BlackCastles, White, "e8", "g8", 0, " e8-g8 "},
    {"black_opponent_castles_queen_side", BlackCastles, White, "e8", "c8", 0, " e8-c8 "},
    {"black_engine_castles_king_side", BlackCastles, Black, "e8", "g8", 0, "  0-0  "},
    {"black_engine_castles_queen_side", BlackCastles, Black, "e8", "c8", 0, " 0-0-0 "},
    {"rook_move_along_back_rank", WhiteCastles, White, "h1", "f1", 0, " h1-f1 "},
    {"queen_promotion", WhitePromotes, Black, "a7", "a8", Queen, " a7-a8q"},
    {"rook_promotion", WhitePromotes, Black, "a7", "a8", Rook, " a7-a8r"},
    {"bishop_promotion", WhitePromotes, Black, "a7", "a8", Bishop, " a7-a8b"},
    {"knight_promotion_with_capture", WhitePromotes, Black, "a7", "b8", Knight, " a7-b8n"},
    {"black_rook_promotion", BlackPromotes, White, "a2", "a1", Rook, " a2-a1r"},
};

class MoveText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MoveText, FormatsAsTheGuiReadsIt) {
    const TextCase& c = GetParam();
    SetUpEngine(c.fen);
    // Must be set before FormatMove: e1 to g1 gives "  0-0  " with White as the engine and " e1-g1
    // " with Black.
    engineSide = c.engine;
    const Move move = LegalMove(c.from, c.to, c.promotionKind);
    // Filled with a visible letter so that a position the formatter leaves unwritten appears as x
    // in the comparison.
    char text[8] = "xxxxxxx";
    FormatMove(move, text);
    EXPECT_EQ(std::string(text), c.text);
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveText, ::testing::ValuesIn(textCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MoveText, StaysWithinEightBytesForAnySquare) {
    // A corrupt table move is printed too; its far-off squares must not overrun the text.
    SetUpEngine(nullptr);
    Move odd{};
    odd.from = 0;
    odd.to = 191;
    // Left uninitialised, so the length of 7 depends on FormatMove writing its own terminator in
    // the eighth byte.
    char text[8];
    FormatMove(odd, text);
    EXPECT_EQ(strlen(text), 7u);
}

TEST(PromotionLetter, NamesEachPromotionPieceOfEitherColour) {
    EXPECT_EQ(PromotionLetter(Queen | White), 'q');
    EXPECT_EQ(PromotionLetter(Queen), 'q');
    EXPECT_EQ(PromotionLetter(Rook | White), 'r');
    EXPECT_EQ(PromotionLetter(Bishop), 'b');
    EXPECT_EQ(PromotionLetter(Knight | White), 'n');
    // Pieces that are no promotion choice give a blank, the same character that closes the text of
    // an ordinary move.
    EXPECT_EQ(PromotionLetter(Pawn | White), ' ');
    EXPECT_EQ(PromotionLetter(King), ' ');
    EXPECT_EQ(PromotionLetter(Empty), ' ');
}

} // namespace
