// The opponent's move words: every legal move in coordinate notation is played as exactly that
// move, everything else is refused without touching the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xboard/xboard_helpers.h"
#include "xboard/command_loop.h"
#include "xboard/user_move.h"
#include "position/make_move.h"

namespace {

// Feeds opponent move words to PlayUserMove and checks what it leaves in the engine's global
// state. A table drives the main test: each row loads a position, sets the side and mode globals,
// passes the word in a writable buffer, then compares the printed text, the rewritten word, the
// game record and the side to move. Separate tests cover what the table cannot express: the piece
// on the board after promotion, an empty word, and a game record that is already full.
constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* WhiteCastles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* BlackCastles = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
// e8 is empty and nothing stands on d8 or f8, so the pawn's only moves are the four promotions on
// e8.
constexpr const char* WhitePromotes = "1r5k/4P3/8/8/8/8/8/K7 w - - 0 1";
// The king on e8 blocks the push, so the pawn can promote only by taking the bishop on f8.
constexpr const char* WhitePromotesByCapture = "4kb2/4P3/8/8/8/8/8/K7 w - - 0 1";
constexpr const char* BlackPromotes = "4k3/8/8/8/8/8/p7/4K3 b - - 0 1";
// Black's rook stands where the castling words point: e8 to g8 is a rook move, not castling.
constexpr const char* RookOnKingHome = "4r2k/8/8/8/8/8/8/K7 b - - 0 1";
// A black rook on White's king square: e1g1 with Black to move is that rook's move.
constexpr const char* BlackRookOnE1 = "7k/8/8/8/8/8/K7/4r3 b - - 0 1";
// Only queen-side castling is legal (the knight blocks the king side).
constexpr const char* OnlyQueenSide = "r3k1nr/8/8/8/8/8/8/4K3 b kq - 0 1";
// The queen on b6 covers a7, b7 and b8 without giving check, so the list of legal moves is empty.
constexpr const char* Stalemate = "k7/8/1Q6/8/8/8/8/7K b - - 0 1";

// One row holds the state to set, the word to feed and the results expected; a null `played`
// selects the refusal checks.
struct UserMoveCase {
    const char* name;
    const char* fen;
    Colour engine;
    // Copied to forceMode. With it set, a word that already has its hyphen is rewritten again:
    // "e2-e4" becomes "e2--e" and is refused.
    uint32_t force;
    const char* word;
    // The record is seven characters wide, padded with spaces: " e2-e4 ", " e7-e8q", "  0-0  ".
    const char* played;  // game-record text of the move played, or null when refused
    const char* output;
    const char* normalised;  // the word after the call
};

// In the castling rows, e8g8 turns into 0-0 when the engine's own side is moving and its king can
// castle there; the opponent's e1g1 keeps its squares in both the word and the record.
const UserMoveCase userMoveCases[] = {
    {"white_pawn_push", Start, Black, 0, "e2e4", " e2-e4 ", "", "e2-e4"},
    {"black_reply_with_engine_white", AfterE4, White, 0, "e7e5", " e7-e5 ", "", "e7-e5"},
    {"knight_move", Start, Black, 0, "g1f3", " g1-f3 ", "", "g1-f3"},
    // A word names a whole move or nothing: no prefix picks the first move that starts with it.
    {"square_alone_is_refused", Start, Black, 0, "g1", nullptr, "ERROR: illegal move 'g1-'\n",
     "g1-"},
    {"one_letter_is_refused", Start, Black, 0, "c", nullptr, "ERROR: illegal move 'c'\n", "c"},
    {"square_and_file_is_refused", Start, Black, 0, "e2e", nullptr,
     "ERROR: illegal move 'e2-e'\n", "e2-e"},
    {"hyphen_prefix_is_refused", Start, Black, 0, "e2-", nullptr, "ERROR: illegal move 'e2-'\n",
     "e2-"},
    {"castling_prefix_is_refused", BlackCastles, Black, 0, "0-0-", nullptr,
     "ERROR: illegal move '0-0-'\n", "0-0-"},
    {"castling_word_as_it_is", BlackCastles, Black, 0, "0-0-0", " 0-0-0 ", "", "0-0-0"},
    {"hyphen_word_taken_as_it_is", Start, Black, 0, "e2-e4", " e2-e4 ", "", "e2-e4"},
    {"hyphen_word_in_force_mode_is_normalised_again", Start, Black, 1, "e2-e4", nullptr,
     "ERROR: illegal move 'e2--e'\n", "e2--e"},
    {"illegal_word", Start, Black, 0, "e2e5", nullptr, "ERROR: illegal move 'e2-e5'\n", "e2-e5"},
    {"capital_letters_match_nothing", Start, Black, 0, "E2E4", nullptr,
     "ERROR: illegal move 'E2-E4'\n", "E2-E4"},
    {"wrong_side", Start, Black, 0, "e7e5", nullptr, "ERROR: illegal move 'e7-e5'\n", "e7-e5"},
    {"bare_promotion_plays_queen", WhitePromotes, Black, 0, "e7e8", " e7-e8q", "", "e7-e8"},
    {"queen_promotion", WhitePromotes, Black, 0, "e7e8q", " e7-e8q", "", "e7-e8q"},
    {"rook_promotion", WhitePromotes, Black, 0, "e7e8r", " e7-e8r", "", "e7-e8r"},
    {"bishop_promotion", WhitePromotes, Black, 0, "e7e8b", " e7-e8b", "", "e7-e8b"},
    {"knight_promotion", WhitePromotes, Black, 0, "e7e8n", " e7-e8n", "", "e7-e8n"},
    {"knight_promotion_with_capture", WhitePromotesByCapture, Black, 0, "e7f8n", " e7-f8n", "",
     "e7-f8n"},
    {"black_knight_promotion", BlackPromotes, White, 0, "a2a1n", " a2-a1n", "", "a2-a1n"},
    {"promotion_letter_on_a_pawn_push_is_refused", Start, Black, 0, "e2e4q", nullptr,
     "ERROR: illegal move 'e2-e4q'\n", "e2-e4q"},
    {"opponent_castles_through_king_move", WhiteCastles, Black, 1, "e1g1", " e1-g1 ", "",
     "e1-g1"},
    {"opponent_castles_queen_side", WhiteCastles, Black, 1, "e1c1", " e1-c1 ", "", "e1-c1"},
    {"engine_side_castles_king_side", BlackCastles, Black, 1, "e8g8", "  0-0  ", "", "0-0"},
    {"engine_side_castles_queen_side", BlackCastles, Black, 1, "e8c8", " 0-0-0 ", "", "0-0-0"},
    {"engine_side_rook_move_written_like_castling", RookOnKingHome, Black, 1, "e8g8", " e8-g8 ",
     "", "e8-g8"},
    {"other_king_square_is_no_castling_word", BlackRookOnE1, Black, 1, "e1g1", " e1-g1 ", "",
     "e1-g1"},
    {"king_side_word_never_plays_queen_side", OnlyQueenSide, Black, 1, "e8g8", nullptr,
     "ERROR: illegal move 'e8-g8'\n", "e8-g8"},
    {"no_legal_move_refuses_everything", Stalemate, Black, 1, "a8b8", nullptr,
     "ERROR: illegal move 'a8-b8'\n", "a8-b8"},
};

class UserMove : public ::testing::TestWithParam<UserMoveCase> {};

TEST_P(UserMove, PlaysExactlyTheNamedMoveOrNothing) {
    const UserMoveCase& c = GetParam();
    SetUpEngine(c.fen);
    engineSide = c.engine;
    forceMode = c.force;
    // A non-zero value would let an empty word through once, so the rows run with it cleared.
    freshGame = 0;
    const Colour mover = sideToMove;
    // Taken before the call, so that a list left allocated on either the played or the refused
    // path shows up as a difference.
    const uint16_t lists = nrMoveLists;

    // PlayUserMove edits the word in place and may lengthen it ("e2e4" grows to "e2-e4"), so it
    // needs a writable buffer with spare room, not the table's literal.
    char word[256];
    strcpy(word, c.word);
    EXPECT_EQ(CaptureOutput([&] { PlayUserMove(word); }), c.output);
    EXPECT_STREQ(word, c.normalised);
    EXPECT_EQ(nrMoveLists, lists) << "the move list must be freed";
    if (c.played != nullptr) {
        // An assertion that stops the test, because the first record entry means nothing if no
        // move was stored. Exactly one ply also shows that no reply is played within the call.
        ASSERT_EQ(gamePly, 1);
        EXPECT_STREQ(gameMoveText[0], c.played);
        EXPECT_NE(sideToMove, mover);
    } else {
        EXPECT_EQ(gamePly, 0);
        EXPECT_EQ(sideToMove, mover);
    }
}

// After "xboard" the same words play the same moves; a refusal is the protocol's, naming the
// word exactly as the GUI sent it.
TEST_P(UserMove, AfterXboardARefusalIsTheProtocolsIllegalMove) {
    const UserMoveCase& c = GetParam();
    SetUpEngine(c.fen);
    xboardMode = 1;
    engineSide = c.engine;
    forceMode = c.force;
    freshGame = 0;
    char word[256];
    strcpy(word, c.word);
    const std::string expected =
        c.played != nullptr ? "" : "Illegal move: " + std::string(c.word) + "\n";
    EXPECT_EQ(CaptureOutput([&] { PlayUserMove(word); }), expected);
    if (c.played != nullptr) {
        ASSERT_EQ(gamePly, 1);
        EXPECT_STREQ(gameMoveText[0], c.played);
    } else {
        EXPECT_EQ(gamePly, 0);
    }
}

// The row's name becomes the end of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Words, UserMove, ::testing::ValuesIn(userMoveCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The table compares only the recorded text; this test makes sure the knight asked for, not a
// queen, really lands on e8.
TEST(UserMove, PromotionKeepsItsPieceOnTheBoard) {
    SetUpEngine(WhitePromotes);
    forceMode = 0;
    engineSide = Black;
    char word[256] = "e7e8n";
    CaptureOutput([&] { PlayUserMove(word); });
    EXPECT_EQ(board[Sq("e8")], Knight | White);
}

TEST(UserMove, EmptyWordPassesOnceAfterNewGame) {
    SetUpEngine(nullptr);
    freshGame = 1;
    char word[256] = "";
    EXPECT_EQ(CaptureOutput([&] { PlayUserMove(word); }), "");
    EXPECT_EQ(freshGame, 0u);
    EXPECT_EQ(CaptureOutput([&] { PlayUserMove(word); }), "ERROR: move required\n");
    EXPECT_EQ(gamePly, 0);
    // A GUI never sends an empty move; after "xboard" there is nothing to refuse.
    xboardMode = 1;
    EXPECT_EQ(CaptureOutput([&] { PlayUserMove(word); }), "");
    EXPECT_EQ(gamePly, 0);
}

TEST(UserMove, RefusedWhenTheGameHasNoRoomLeft) {
    SetUpEngine(nullptr);
    forceMode = 0;
    engineSide = Black;
    // Only the ply counter is raised: the refusal must come before anything reads the arrays.
    gamePly = MaxGamePly;
    char word[256] = "e2e4";
    // The output is kept for later so that the counter can be checked and put back first.
    const std::string output = CaptureOutput([&] { PlayUserMove(word); });
    EXPECT_EQ(gamePly, MaxGamePly);
    // The raised counter matches no recorded moves and is global, so it is reset before the
    // remaining checks.
    gamePly = 0;
    // The message shows the word as typed, without the hyphen, so this refusal happens before the
    // word is rewritten.
    EXPECT_EQ(output, "Error (game too long): e2e4\n");
    EXPECT_EQ(board[Sq("e2")], Pawn | White);
}

} // namespace
