// LoadFen: sound FENs set up a consistent position with its key; faulty ones are refused and
// leave the previous position untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eval/eval_tables.h"
#include "position/setup.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "support/test_support.h"

namespace {

// Runs LoadFen, which writes into the engine's global position, over two tables of FENs: one whose
// entries must load and one whose entries must be refused. A loaded position is checked against
// the FEN text and against itself, board with lists, sums and key. A refused one is checked
// against a snapshot of the globals taken before the call. Two single tests tie the key to the
// start position and to XOR steps done by hand. Because the globals outlive a test, each test has
// SetUpEngine run before it reads them.
Square Sq(const char* name) {
    return MakeSquare(name[0] - 'a' + 1, name[1] - '0');
}

const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The bad-FEN test relies on this position's numbers: 16 pieces a side, all four castling rights,
// White to move, no en-passant square. The two move counters are left out, so it also shows that
// four fields are enough.
const char* KiwipeteFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// The board written back as a FEN piece placement.
std::string Placement() {
    std::string text;
    for (int rank = 8; rank >= 1; --rank) {
        int empty = 0;
        for (int file = 1; file <= 8; ++file) {
            const PieceCode piece = board[MakeSquare(file, rank)];
            if (piece == Empty) {
                ++empty;
                continue;
            }
            // A run of empty squares is written only when a piece or the end of the rank closes
            // it. The rank "3PN3" gives "3P" at the first piece, "N" with no digit since the count
            // is back at 0, and the last 3 after the file loop.
            if (empty > 0) text += char('0' + empty);
            empty = 0;
            const char* letters = "pnbrqk";
            // Piece codes without the White bit are single bits in the order of the letters, so
            // the number of shifts from Pawn is the index: a rook is Pawn << 3, letter 'r'. An
            // empty square would never match, which is why it is skipped above.
            int kind = 0;
            while ((Pawn << kind) != (piece & ~White)) ++kind;
            // Upper and lower case letters lie 32 apart in ASCII, so 'r' becomes 'R' for White.
            text += (piece & White) ? char(letters[kind] - 32) : letters[kind];
        }
        if (empty > 0) text += char('0' + empty);
        if (rank > 1) text += '/';
    }
    return text;
}

struct GoodFen {
    const char* name;
    const char* fen;
    Colour side;
    // The castling rights left after loading, as a bit set; 15 is all four. It can be less than
    // the FEN's letters ask for.
    uint8_t rights;
    const char* ep; // nullptr: none
};

// The "AfterE4" entry keeps its en-passant square although no black pawn stands where it could
// capture on e3, so the square follows the FEN and not the possible captures.
const GoodFen goodFens[] = {
    {"Start", StartFen, White, 15, nullptr},
    {"Kiwipete", KiwipeteFen, White, 15, nullptr},
    {"AfterE4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", Black, 15, "e3"},
    {"AfterE4C5", "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2", White, 15, "c6"},
    {"NoCastling", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", White, 0, nullptr},
    {"PlacementAndSideOnly", "4k3/8/8/8/8/8/8/4K3 b", Black, 0, nullptr},
    {"RightsInAnyOrder", "r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", White, 15, nullptr},
    // A right survives only with its king and rook at home.
    {"RightsWithoutRookDropped", "r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", White,
     WhiteKingSide | BlackQueenSide, nullptr},
    {"RightsWithoutKingDropped", "r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", White,
     BlackKingSide | BlackQueenSide, nullptr},
    // The side to move may be in check, even twice.
    {"SideToMoveInDoubleCheck", "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", White, 0, nullptr},
    // Not attacks: a pawn behind the king, a blocked rook.
    {"PawnBesideKing", "8/8/8/8/8/8/4P3/3k1K2 w - - 0 1", White, 0, nullptr},
    {"BlockedRook", "4k3/4p3/8/8/8/8/8/4RK2 w - - 0 1", White, 0, nullptr},
};

class LoadGoodFen : public ::testing::TestWithParam<GoodFen> {
  protected:
    // Runs before every entry, so each FEN is loaded over a fresh engine and not over the previous
    // entry's position.
    void SetUp() override { SetUpEngine(); }
};

TEST_P(LoadGoodFen, SetsUpAConsistentPosition) {
    const GoodFen& c = GetParam();
    bool loaded = false;
    std::string error;
    // Nothing beyond the board clear's empty line.
    EXPECT_EQ(CaptureOutput([&] { loaded = LoadFen(c.fen, &error); }), "\n");
    // Stops here on a refusal, since the checks below would otherwise describe the position from
    // before the load.
    ASSERT_TRUE(loaded) << error;

    EXPECT_EQ(Placement(), std::string(c.fen).substr(0, std::string(c.fen).find(' ')));
    EXPECT_EQ(sideToMove, c.side);
    EXPECT_EQ(castlingRights[0], c.rights);
    EXPECT_EQ(epSquare[0], c.ep != nullptr ? Sq(c.ep) : NoEpSquare);
    EXPECT_EQ(gamePly, 0);
    EXPECT_EQ(lastIrreversible[0], 0);
    // The stored key must equal one computed afresh from the position.
    EXPECT_TRUE(SameKey(keyHistory[0], ComputePositionKey()));

    // The lists hold every piece once, in FEN order (rank 8 to 1, a to h).
    int onBoard = 0;
    for (int s = 0; s < SquareSlots; ++s) {
        // A square is 16 * (rank + 1) + file with both counted from 1, so a1 is 33 and e1 is 37.
        // The low four bits are the file, and values outside 1 to 8 are border cells, not squares.
        if (s >= 33 && (s & 15) >= 1 && (s & 15) <= 8 && board[s] != Empty) ++onBoard;
    }
    EXPECT_EQ(pieceCount[White] + pieceCount[Black], onBoard);
    for (Colour colour : {White, Black}) {
        uint32_t material = 0;
        for (int i = 0; i < pieceCount[colour]; ++i) {
            const PieceEntry& e = pieceList[colour][i];
            EXPECT_EQ(board[e.square], e.piece);
            EXPECT_EQ(e.piece & White, colour);
            // pieceIndex is the way back from a square to its list entry, so the two must agree in
            // both directions.
            EXPECT_EQ(pieceIndex[e.square], i);
            if (e.piece & King) {
                EXPECT_EQ(kingSquare[colour], e.square);
            }
            if (i > 0) {
                // The order is strict, so no square can be listed twice. Together with the equal
                // counts above and the board check for each entry, that means no piece is missing
                // from the lists.
                const Square prev = pieceList[colour][i - 1].square;
                EXPECT_TRUE(RankOf(prev) > RankOf(e.square) ||
                            (RankOf(prev) == RankOf(e.square) && FileOf(prev) < FileOf(e.square)));
            }
            material += pieceValue[e.piece];
        }
        EXPECT_EQ(materialSum[colour], material);
    }
}

INSTANTIATE_TEST_SUITE_P(Fens, LoadGoodFen, ::testing::ValuesIn(goodFens),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(LoadFen, StartFenGivesTheStartPositionsBoardSumsAndKey) {
    SetUpEngine();
    // Key, sums and board are copied first, because the second SetUpEngine overwrites the globals
    // they come from.
    const HashKey startKey = keyHistory[0];
    const uint32_t startMaterial[2] = {materialSum[0], materialSum[1]};
    PieceCode startBoard[BoardCells];
    memcpy(startBoard, board.All(), sizeof board.All());

    // A fatal failure inside a helper ends only the helper; the macro ends this test as well.
    ASSERT_NO_FATAL_FAILURE(SetUpEngine(StartFen));
    EXPECT_EQ(memcmp(startBoard, board.All(), sizeof board.All()), 0);
    EXPECT_TRUE(SameKey(keyHistory[0], startKey));
    EXPECT_EQ(materialSum[White], startMaterial[White]);
    EXPECT_EQ(materialSum[Black], startMaterial[Black]);
    EXPECT_EQ(kingSquare[White], 37);
    EXPECT_EQ(kingSquare[Black], 149);
}

// After 1. e4 the key holds the en-passant key of the e-file and movedHash.
TEST(LoadFen, KeyCarriesTheEnPassantFileAndTheSideToMove) {
    SetUpEngine();
    HashKey expected = keyHistory[0];
    // XOR is its own inverse: the first step takes the pawn off e2, the second puts it on e4, and
    // movedHash switches the side to move.
    XorKey(expected, pawnHashTable[White][Sq("e2")]);
    XorKey(expected, pawnHashTable[White][Sq("e4")]);
    XorKey(expected, movedHash);

    ASSERT_NO_FATAL_FAILURE(
        SetUpEngine("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    EXPECT_TRUE(SameKey(keyHistory[0], expected));

    // Files count from 1, so the e-file is entry 5. The FEN before this one has "-" in that field
    // and must give the key without this step.
    XorKey(expected, enPassantHashTable[5]);
    ASSERT_NO_FATAL_FAILURE(
        SetUpEngine("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    EXPECT_TRUE(SameKey(keyHistory[0], expected));
}

struct BadFen {
    const char* name;
    const char* fen;
    const char* error; // part of the message
};

// Most entries are sound apart from the fault they name, so that another check does not refuse
// them first. "K34" fills its rank exactly (1 + 3 + 4 = 8) and fails only for its two digits.
// "EnPassantOriginOccupied" has nine white pawns but no rook on h1, which keeps White at 16 pieces
// and below the "more than 16" refusal.
const BadFen badFens[] = {
    {"Empty", "", "at least"},
    {"NoSideToMove", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "at least"},
    {"SevenRanks", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - -", "8 ranks"},
    {"NineRanks", "8/rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", "more than 8 ranks"},
    {"NinePiecesInARank", "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", "more than 8"},
    {"RunPastTheHFile", "rnbqkbnr/pppppppp/8/8/8/7P1/PPPPPPP1/RNBQKBNR w - -", "more than 8"},
    {"ShortRank", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", "does not hold 8"},
    {"ShortLastRank", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w - -", "does not hold 8"},
    {"UnknownLetter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w - -", "'X'"},
    {"TwoDigitsInARow", "4k3/8/8/8/8/8/8/K34 w - -", "two digits"},
    {"BadSide", "4k3/8/8/8/8/8/8/4K3 x - -", "side to move"},
    {"BadCastlingLetter", "r3k2r/8/8/8/8/8/8/R3K2R w KX -", "'X'"},
    {"CastlingLetterTwice", "r3k2r/8/8/8/8/8/8/R3K2R w KK -", "twice"},
    {"EnPassantNotASquare", "4k3/8/8/8/8/8/8/4K3 w - z9", "en-passant"},
    {"EnPassantWrongRank", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3", "rank 6"},
    {"EnPassantWithoutPawn", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3", "two-step"},
    {"EnPassantOriginOccupied", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPPPPPP/RNBQKBN1 b Qkq e3",
     "two-step"},
    {"TwoWhiteKings", "4k3/8/8/8/8/8/8/K3K3 w - -", "White needs exactly one king"},
    {"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - -", "Black needs exactly one king"},
    {"SeventeenWhitePieces", "4k3/8/8/PPPPPPPP/PPPPPPPP/8/8/4K3 w - -", "more than 16"},
    {"PawnOnRank8", "P3k3/8/8/8/8/8/8/4K3 w - -", "rank 8"},
    {"PawnOnRank1", "4k3/8/8/8/8/8/8/p3K3 w - -", "rank 1"},
    {"RookChecksSideNotToMove", "4k3/8/8/8/8/8/8/4RK2 w - -", "not to move is in check"},
    {"KingsSideBySide", "8/8/8/8/8/8/8/3kK3 w - -", "not to move is in check"},
    {"WhitePawnChecksSideNotToMove", "8/8/8/8/8/3k4/4P3/4K3 w - -", "not to move is in check"},
    {"BlackPawnChecksSideNotToMove", "8/8/8/8/8/3p4/4K3/6k1 b - -", "not to move is in check"},
    {"KnightChecksSideNotToMove", "4k3/8/3N4/8/8/8/8/4K3 w - -", "not to move is in check"},
    {"BishopChecksSideNotToMove", "4k3/8/8/8/B7/8/8/4K3 w - -", "not to move is in check"},
    {"TripleCheck", "4k3/8/8/8/8/3n1n2/8/r3K3 w - -", "more than two"},
    {"SeventhField", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 x", "more than six"},
    {"BadMoveCounter", "4k3/8/8/8/8/8/8/4K3 w - - x 1", "move counter"},
};

class LoadBadFen : public ::testing::TestWithParam<BadFen> {};

TEST_P(LoadBadFen, IsRefusedAndKeepsThePreviousPosition) {
    ASSERT_NO_FATAL_FAILURE(SetUpEngine(KiwipeteFen));
    PieceCode boardBefore[BoardCells];
    memcpy(boardBefore, board.All(), sizeof board.All());
    PieceEntry listsBefore[2][16];
    memcpy(listsBefore, pieceList.All(), sizeof pieceList.All());
    const HashKey keyBefore = keyHistory[0];
    const uint32_t materialBefore[2] = {materialSum[0], materialSum[1]};

    bool loaded = true;
    std::string error;
    // Not even the empty line of the board clear may appear, so the refusal has to come before the
    // board is cleared.
    EXPECT_EQ(CaptureOutput([&] { loaded = LoadFen(GetParam().fen, &error); }), "");
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << "message: " << error;

    EXPECT_EQ(memcmp(boardBefore, board.All(), sizeof board.All()), 0);
    EXPECT_EQ(memcmp(listsBefore, pieceList.All(), sizeof pieceList.All()), 0);
    // These constants are the Kiwipete values; the start position would have the same ones, so the
    // board comparison above is what tells the two apart.
    EXPECT_EQ(pieceCount[White], 16);
    EXPECT_EQ(pieceCount[Black], 16);
    EXPECT_TRUE(SameKey(keyHistory[0], keyBefore));
    EXPECT_EQ(materialSum[White], materialBefore[White]);
    EXPECT_EQ(materialSum[Black], materialBefore[Black]);
    EXPECT_EQ(castlingRights[0], 15);
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(epSquare[0], NoEpSquare);

    EXPECT_FALSE(LoadFen(GetParam().fen, nullptr)); // the message is optional
}

INSTANTIATE_TEST_SUITE_P(Fens, LoadBadFen, ::testing::ValuesIn(badFens),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
