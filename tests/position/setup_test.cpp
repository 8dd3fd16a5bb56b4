// The start position, the endgame switch and InitEngine with its lookup tables.
#include <gtest/gtest.h>

#include <string>

#include "eval/eval_tables.h"
#include "position/init_engine.h"
#include "position/setup.h"
#include "position/hash_keys.h"
#include "board/test_moves.h"
#include "position/make_move.h"
#include "position/random_tab_fixture.h"
#include "support/test_support.h"
#include "tables/lines.h"

namespace {

// InitEngine's output is compared as a whole string, so the line breaks at both ends of these
// texts count as much as the words.
const std::string ReadingMessage = "\nReading random values from 'random.tab'\n";
const std::string SwitchMessages =
    "\n[Zorvani] endgame reached\n[Zorvani] setting new piece values\n";

// Turns a name such as "e1" into a square number. File and rank both start at 1 and a1 is 33, so a
// step of one file adds 1 and a step of one rank adds 16: e1 is 33 + 4 = 37. The name must have
// two characters from a1 to h8, because nothing is checked here.
Square Sq(const char* name) {
    return MakeSquare(name[0] - 'a' + 1, name[1] - '0');
}

// ---- Start position --------------------------------------------------------------------------

struct Placed {
    // Holds the kind without a colour; the tests or the colour in when they need a full piece
    // code.
    PieceCode kind;
    const char* white;
    const char* black;
};

// The insertion order, which the generators follow when they list moves.
const Placed startOrder[16] = {
    {Knight, "b1", "b8"}, {Knight, "g1", "g8"}, {Bishop, "c1", "c8"}, {Bishop, "f1", "f8"},
    {Rook, "a1", "a8"},   {Rook, "h1", "h8"},   {Queen, "d1", "d8"},  {King, "e1", "e8"},
    {Pawn, "a2", "a7"},   {Pawn, "b2", "b7"},   {Pawn, "c2", "c7"},   {Pawn, "d2", "d7"},
    {Pawn, "e2", "e7"},   {Pawn, "f2", "f7"},   {Pawn, "g2", "g7"},   {Pawn, "h2", "h7"},
};

class StartPosition : public ::testing::Test {
  protected:
    void SetUp() override { SetUpEngine(); }
};

TEST_F(StartPosition, PieceListsFollowTheInsertionOrder) {
    for (Colour c : {White, Black}) {
        // Asserted rather than expected, so that the loop below does not compare list slots when
        // the count is already wrong.
        ASSERT_EQ(pieceCount[c], 16);
        for (int i = 0; i < 16; ++i) {
            const Square s = Sq(c == White ? startOrder[i].white : startOrder[i].black);
            const PieceCode piece = static_cast<PieceCode>(startOrder[i].kind | c);
            EXPECT_EQ(pieceList[c][i].square, s) << "colour " << int(c) << " index " << i;
            EXPECT_EQ(pieceList[c][i].piece, piece) << "colour " << int(c) << " index " << i;
            EXPECT_EQ(board[s], piece);
            // pieceIndex is the way back from a square to its slot in pieceList. Board, list and
            // index describe the same piece and have to agree.
            EXPECT_EQ(pieceIndex[s], i);
        }
    }
    for (int rank = 3; rank <= 6; ++rank) {
        for (int file = 1; file <= 8; ++file) EXPECT_EQ(board[MakeSquare(file, rank)], Empty);
    }
    EXPECT_EQ(pieceIndex[33], 4); // the a1 rook
}

TEST_F(StartPosition, KingsRightsAndSideToMove) {
    // These are e1 and e8 as plain numbers, 16 * 2 + 5 and 16 * 9 + 5, so the check does not
    // depend on MakeSquare.
    EXPECT_EQ(kingSquare[White], 37);
    EXPECT_EQ(kingSquare[Black], 149);
    EXPECT_EQ(castlingRights[0], 15);
    EXPECT_EQ(gamePly, 0);
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(epSquare[0], NoEpSquare);
    EXPECT_EQ(lastIrreversible[0], 0);
}

TEST_F(StartPosition, MaterialSumsCountEveryPieceKingIncluded) {
    // The sum is 800 + 650 + 650 + 1040 + 900 + 3200 = 7240, the figure the endgame tests below
    // use for the opening values.
    const uint32_t expected = 8 * 100 + 2 * 325 + 2 * 325 + 2 * 520 + 900 + 3200;
    EXPECT_EQ(materialSum[White], expected);
    EXPECT_EQ(materialSum[Black], expected);
}

// Returns a pointer to rows of SquareSlots keys, so the result is indexed by colour and then by
// square. A kind without a case of its own gets the king table.
HashKey (*KeyTableOf(PieceCode kind))[SquareSlots] {
    switch (kind) {
    case Pawn:
        return pawnHashTable;
    case Knight:
        return knightHashTable;
    case Bishop:
        return bishopHashTable;
    case Rook:
        return rookHashTable;
    case Queen:
        return queenHashTable;
    default:
        return kingHashTable;
    }
}

TEST_F(StartPosition, KeyIsThePieceKeysAndTheFourCastlingKeys) {
    // XOR does not depend on order, so the keys can be combined here in any sequence. Nothing is
    // added for the side to move or for en passant, so the start position must not contribute a
    // key for either.
    HashKey expected = {0, 0};
    for (const Placed& p : startOrder) {
        XorKey(expected, KeyTableOf(p.kind)[White][Sq(p.white)]);
        XorKey(expected, KeyTableOf(p.kind)[Black][Sq(p.black)]);
    }
    XorKey(expected, castlingHashTable[White][0]);
    XorKey(expected, castlingHashTable[White][1]);
    XorKey(expected, castlingHashTable[Black][0]);
    XorKey(expected, castlingHashTable[Black][1]);
    EXPECT_TRUE(SameKey(keyHistory[0], expected));
    // The stored key and the one computed from scratch are both held against the same sum, so
    // neither can drift from the other unnoticed.
    EXPECT_TRUE(SameKey(ComputePositionKey(), expected));
}

// ---- Endgame switch --------------------------------------------------------------------------

// The switch changes process-wide values once per process; each test puts them back so the
// other tests of this binary see the opening values.
class EndgameSwitch : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpEngine();
        // The initialiser is positional: its order has to match the members of Saved.
        saved_ = {pawnValue,  knightValue, bishopValue,    rookValue,
                  queenValue, kingValue,   endgameReached, engineMoveCount};
        // Cleared so that the switch can fire in this test even if it has already fired in this
        // process.
        endgameReached = 0;
    }
    void TearDown() override {
        pawnValue = saved_.pawn, knightValue = saved_.knight, bishopValue = saved_.bishop;
        rookValue = saved_.rook, queenValue = saved_.queen, kingValue = saved_.king;
        endgameReached = saved_.reached;
        engineMoveCount = saved_.moves;
        // Runs last, once the saved values are back, so that the set-up for the next test works
        // from the opening values.
        SetUpEngine();
    }
    struct Saved {
        int32_t pawn, knight, bishop, rook, queen, king;
        uint8_t reached;
        uint32_t moves;
    } saved_;
};

TEST_F(EndgameSwitch, StaysOffUpToTheEnginesThirtiethMove) {
    // 30 is the last count that leaves the switch off; the next test uses 31, the first that fires
    // it.
    engineMoveCount = 30;
    EXPECT_EQ(CaptureOutput(InitEngine), ReadingMessage + "\n");
    EXPECT_EQ(endgameReached, 0);
    EXPECT_EQ(pawnValue, 100);
    EXPECT_EQ(knightValue, 325);
    EXPECT_EQ(bishopValue, 325);
    EXPECT_EQ(rookValue, 520);
    EXPECT_EQ(queenValue, 900);
    EXPECT_EQ(kingValue, 3200);
    EXPECT_EQ(materialSum[White], 7240u);
    EXPECT_EQ(materialSum[Black], 7240u);
    EXPECT_EQ(kingEvalScaled[Sq("d4")], 16);
}

TEST_F(EndgameSwitch, FiresOncePerProcessAfterTheThirtyFirstMove) {
    engineMoveCount = 31;
    // The board clear's empty line, then the switch while the b1 knight is being placed.
    EXPECT_EQ(CaptureOutput(InitEngine), ReadingMessage + "\n" + SwitchMessages);
    EXPECT_EQ(endgameReached, 1);
    EXPECT_EQ(pawnValue, 180);
    EXPECT_EQ(knightValue, 345);
    EXPECT_EQ(bishopValue, 345);
    EXPECT_EQ(rookValue, 540);
    EXPECT_EQ(queenValue, 920);
    EXPECT_EQ(kingValue, 400);
    EXPECT_EQ(pieceValue[Pawn | White], 180);
    EXPECT_EQ(pieceValue[King], 400);
    // The b1 knight stays counted at 325, every later piece at the new values.
    EXPECT_EQ(materialSum[White], 5200u);
    EXPECT_EQ(materialSum[Black], 5220u);
    // The king table is scaled with the new pawn value: a fifth of the stored numbers.
    EXPECT_EQ(kingEvalScaled[Sq("d4")], 32);
    EXPECT_EQ(kingEvalScaled[Sq("e1")], 8);
    CaptureOutput(BuildEvalTables);
    // The evaluation table holds the scaled figure for d4 with its sign reversed.
    EXPECT_EQ(kingEvalTable[White][Sq("d4")], -32);

    // A further game in the same process: no messages, new values from the first piece on.
    EXPECT_EQ(CaptureOutput(InitEngine), ReadingMessage + "\n");
    EXPECT_EQ(pawnValue, 180);
    EXPECT_EQ(kingValue, 400);
    // The b1 knight is now counted at 345 too, so both sides reach the full 5220.
    EXPECT_EQ(materialSum[White], 5220u);
    EXPECT_EQ(materialSum[Black], 5220u);
    EXPECT_EQ(kingEvalScaled[Sq("d4")], 32);
}

// ---- InitEngine ------------------------------------------------------------------------------

class NewGame : public keytest::ScratchDirectory {};

TEST_F(NewGame, PrintsOnlyTheBoardClearsLineThenTheReadingMessage) {
    // The two calls must stay in this order: the first finds no random.tab and creates it, the
    // second finds that file and reports reading it.
    EXPECT_EQ(CaptureOutput(InitEngine), "\n"); // random.tab created silently
    EXPECT_EQ(keytest::ReadFileBytes("random.tab").size(), keytest::KeyFileBytes);
    EXPECT_EQ(CaptureOutput(InitEngine), ReadingMessage + "\n");
}

TEST_F(NewGame, ResetsTheMoveListCount) {
    // Any non-zero count would do; it makes the reset visible.
    nrMoveLists = 3;
    CaptureOutput(InitEngine);
    EXPECT_EQ(nrMoveLists, 0);
}

TEST_F(NewGame, KingTableIsATenthOfTheStoredValuesAfterEveryNewGame) {
    // The second round shows that scaling starts from kingEvalInit each time. Scaling the already
    // scaled table again would turn the 16 on e4 into 1.
    for (int game = 0; game < 2; ++game) {
        CaptureOutput(InitEngine);
        for (int s = 0; s < SquareSlots; ++s) {
            EXPECT_EQ(kingEvalScaled[s], kingEvalInit[s] / 10)
                << "game " << game << " square " << s;
        }
        EXPECT_EQ(kingEvalScaled[Sq("e4")], 16);
        EXPECT_EQ(kingEvalScaled[Sq("b2")], 3);
    }
}

class LookupTables : public ::testing::Test {
  protected:
    void SetUp() override { SetUpEngine(); }
};

TEST_F(LookupTables, SquareIndexRunsFileByFileAndIndexSquareInvertsIt) {
    EXPECT_EQ(squareIndex[33], 0);   // a1
    EXPECT_EQ(squareIndex[40], 56);  // h1
    EXPECT_EQ(squareIndex[152], 63); // h8
    EXPECT_EQ(squareIndex[Sq("a2")], 1);
    for (int s = 0; s < SquareSlots; ++s) {
        // Undoes the square numbering: 40 gives file 8 and rank 40 / 16 - 1 = 1, which is h1, with
        // index 7 * 8 + 0 = 56.
        const int file = s % 16, rank = s / 16 - 1;
        const bool playing = rank >= 1 && rank <= 8 && file >= 1 && file <= 8;
        if (!playing) {
            // Squares off the board share index 0 with a1, so a 0 alone does not prove that a
            // square is a1.
            EXPECT_EQ(squareIndex[s], 0) << s;
            continue;
        }
        EXPECT_EQ(squareIndex[s], (file - 1) * 8 + rank - 1) << s;
        EXPECT_EQ(indexSquare[squareIndex[s]], s);
    }
}

TEST_F(LookupTables, PromotionCodes) {
    // Code 0 means a knight but is also what pawns, kings and Empty give, so the table cannot tell
    // whether a piece is a valid promotion.
    const struct {
        PieceCode piece;
        uint8_t code;
    } cases[] = {{Knight, 0}, {Knight | White, 0}, {Bishop, 1}, {Bishop | White, 1},
                 {Rook, 2},   {Rook | White, 2},   {Queen, 3},  {Queen | White, 3},
                 {Pawn, 0},   {Pawn | White, 0},   {King, 0},   {Empty, 0}};
    for (const auto& c : cases) EXPECT_EQ(promotionToCode[c.piece], c.code) << int(c.piece);
    for (uint8_t code = 0; code < 4; ++code) {
        EXPECT_EQ(promotionToCode[codeToPromotion[code]], code);
        // codeToPromotion yields the kind without White's bit; adding that bit must not change the
        // code.
        EXPECT_EQ(promotionToCode[codeToPromotion[code] | White], code);
    }
    EXPECT_EQ(codeToPromotion[0], Knight);
    EXPECT_EQ(codeToPromotion[3], Queen);
}

TEST_F(LookupTables, MoveKindCodesCoverTheEightGeneratorFlags) {
    // The position in this array is the code, and the order is not numeric: 24 has code 4 while 16
    // has code 5.
    const uint8_t kinds[8] = {0, 1, 2, 4, 24, 16, 32, 48};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(codeToKind[code], kinds[code]);
        EXPECT_EQ(kindToCode[kinds[code]], code);
    }
    for (int flags = 0; flags < 64; ++flags) {
        bool isKind = false;
        for (uint8_t kind : kinds) isKind = isKind || kind == flags;
        if (!isKind) {
            // The other 56 values map to 0, the same code as kind 0, so an unlisted combination of
            // flags cannot be recognised from its code.
            EXPECT_EQ(kindToCode[flags], 0) << flags;
        }
    }
}

TEST_F(LookupTables, PieceLettersAreBlankForPiecesOnly) {
    // The codes come in pairs that differ only in the lowest bit, one pair for each kind of piece.
    const PieceCode pieces[12] = {2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65};
    int blanks = 0;
    for (int code = 0; code < 256; ++code) {
        bool isPiece = false;
        for (PieceCode p : pieces) isPiece = isPiece || p == code;
        EXPECT_EQ(pieceLetter[code], isPiece ? ' ' : '#') << code;
        blanks += pieceLetter[code] == ' ';
    }
    EXPECT_EQ(blanks, 12);
    EXPECT_EQ(pieceLetter[5], ' ');
    EXPECT_EQ(pieceLetter[7], '#');
}

} // namespace

namespace {

TEST(ClearBoard, ResetsEveryFigureOfAGameInProgress) {
    SetUpEngine();
    // Leave traces everywhere: moves with a capture, a non-zero key.
    for (const char* name : {"e2e4", "d7d5", "e4d5"}) {
        // The list is generated afresh for each move, since MakeMove changes the position and the
        // side to move.
        const std::vector<Move> moves = AllMoves();
        const Move* m = FindMove(moves, name);
        ASSERT_NE(m, nullptr) << name;
        MakeMove(*m);
    }

    const std::string output = CaptureOutput(ClearBoard);

    EXPECT_EQ(output, "\n");
    for (int s = 0; s < BoardCells; s++) {
        // The range alone is not enough: 41 lies between 33 and 152, but its low four bits are 9,
        // so it is off the board.
        const bool playing = s >= 33 && s <= 152 && (s & 15) >= 1 && (s & 15) <= 8;
        ASSERT_EQ(board[s], playing ? Empty : OffBoard) << s;
    }
    // Three half-moves were played, so it was Black's turn before the clear.
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(pieceCount[White], 0);
    EXPECT_EQ(pieceCount[Black], 0);
    // No playing square has the number 0, as a1 is 33, so 0 stands for a king that is not on the
    // board.
    EXPECT_EQ(kingSquare[White], 0);
    EXPECT_EQ(kingSquare[Black], 0);
    EXPECT_EQ(gamePly, 0);
    EXPECT_EQ(gameMovesCount, 0);
    EXPECT_EQ(epSquare[0], NoEpSquare);
    // An empty board has no castling rights, unlike the start position, where the value is 15.
    EXPECT_EQ(castlingRights[0], 0);
    EXPECT_EQ(materialSum[White], 0u);
    EXPECT_EQ(materialSum[Black], 0u);
    EXPECT_EQ(placementSum[White], 0);
    EXPECT_EQ(placementSum[Black], 0);
    EXPECT_EQ(keyHistory[0].key0, 0u);
    EXPECT_EQ(keyHistory[0].key1, 0u);
    EXPECT_EQ(lastIrreversible[0], 0);
    EXPECT_EQ(lastToSquare, 0);
}

} // namespace
