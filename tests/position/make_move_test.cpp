// MakeMove and UnmakeMove: every incremental figure, the game record and the piece lists.
#include <gtest/gtest.h>

#include <ostream>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "position/consistency.h"
#include "board/movegen.h"
#include "board/piece_bits.h"
#include "board/test_moves.h"
#include "eval/eval_tables.h"
#include "position/hash_keys.h"
#include "position/make_move.h"
#include "support/test_support.h"

namespace {

constexpr const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A position with real placement tables, so the sums have something to move.
void SetUpWithTables(const char* fen) {
    SetUpEngine(fen);
    CaptureOutput(BuildEvalTables);
    SetConsistencyBaseline();
}

// Plays the legal move with this coordinate name; the test fails when there is none.
Move Play(const char* name) {
    const std::vector<Move> moves = AllMoves();
    const Move* m = FindMove(moves, name);
    EXPECT_NE(m, nullptr) << name << " is not legal here";
    if (m == nullptr) return Move{};
    const Move move = *m;
    MakeMove(move);
    return move;
}

void ExpectConsistent() {
    std::string why;
    EXPECT_TRUE(PositionIsConsistent(&why)) << why;
}

// Everything a move and its takeback write, byte for byte: the piece lists in their order, the
// indexes and bit sets, and the per-ply figures of the current ply.
struct RawState {
    PieceCode board[BoardCells];
    PieceEntry pieceList[2][16];
    uint8_t pieceCount[2];
    uint8_t pieceIndex[SquareSlots];
    uint64_t pieceBits[2][8];
    Square kingSquare[2];
    uint32_t materialSum[2];
    int16_t placementSum[2];
    Colour sideToMove;
    uint16_t gamePly;
    Square lastToSquare;
    HashKey key;
    uint8_t castlingRights;
    Square epSquare;
    uint16_t lastIrreversible;
};

RawState Raw() {
    RawState r{};
    memcpy(r.board, board.All(), sizeof board.All());
    // Field by field: an entry's padding byte is whatever its last whole-entry copy brought.
    for (int c = 0; c < 2; c++) {
        for (int i = 0; i < 16; i++) {
            r.pieceList[c][i].square = pieceList[c][i].square;
            r.pieceList[c][i].piece = pieceList[c][i].piece;
        }
    }
    memcpy(r.pieceCount, pieceCount.All(), sizeof pieceCount.All());
    memcpy(r.pieceIndex, pieceIndex.All(), sizeof pieceIndex.All());
    memcpy(r.pieceBits, pieceBits.All(), sizeof pieceBits.All());
    memcpy(r.kingSquare, kingSquare.All(), sizeof kingSquare.All());
    memcpy(r.materialSum, materialSum.All(), sizeof materialSum.All());
    memcpy(r.placementSum, placementSum.All(), sizeof placementSum.All());
    r.sideToMove = sideToMove;
    r.gamePly = gamePly;
    r.lastToSquare = lastToSquare;
    r.key = keyHistory[gamePly];
    r.castlingRights = castlingRights[gamePly];
    r.epSquare = epSquare[gamePly];
    r.lastIrreversible = lastIrreversible[gamePly];
    return r;
}

// The first field in which two states differ, or "" when they agree.
std::string Difference(const RawState& a, const RawState& b) {
    struct Field {
        const char* name;
        size_t offset;
        size_t size;
    };
    const Field fields[] = {
        {"board", offsetof(RawState, board), sizeof a.board},
        {"pieceList", offsetof(RawState, pieceList), sizeof a.pieceList},
        {"pieceCount", offsetof(RawState, pieceCount), sizeof a.pieceCount},
        {"pieceIndex", offsetof(RawState, pieceIndex), sizeof a.pieceIndex},
        {"pieceBits", offsetof(RawState, pieceBits), sizeof a.pieceBits},
        {"kingSquare", offsetof(RawState, kingSquare), sizeof a.kingSquare},
        {"materialSum", offsetof(RawState, materialSum), sizeof a.materialSum},
        {"placementSum", offsetof(RawState, placementSum), sizeof a.placementSum},
        {"sideToMove", offsetof(RawState, sideToMove), sizeof a.sideToMove},
        {"gamePly", offsetof(RawState, gamePly), sizeof a.gamePly},
        {"lastToSquare", offsetof(RawState, lastToSquare), sizeof a.lastToSquare},
        {"key", offsetof(RawState, key), sizeof a.key},
        {"castlingRights", offsetof(RawState, castlingRights), sizeof a.castlingRights},
        {"epSquare", offsetof(RawState, epSquare), sizeof a.epSquare},
        {"lastIrreversible", offsetof(RawState, lastIrreversible), sizeof a.lastIrreversible},
    };
    for (const Field& f : fields) {
        if (memcmp(reinterpret_cast<const char*>(&a) + f.offset,
                   reinterpret_cast<const char*>(&b) + f.offset, f.size) != 0)
            return f.name;
    }
    return "";
}

// Every move `depth` plies deep, played either by the game's make or by the search's (with its
// short ways for the common moves), each then taken back and played once more by the game's
// make: the states after every step and the texts the game record ends up with.
void Walk(int depth, bool search, std::vector<RawState>* states, std::vector<std::string>* texts) {
    const uint16_t p = gamePly;
    for (const Move& m : AllMoves()) {
        gameMovesCount = p;  // a fresh record at this ply
        memcpy(gameMoveText[p], "marker", 7);
        if (search)
            MakeMoveWithoutText(m);
        else
            MakeMove(m);
        states->push_back(Raw());
        const std::string first = gameMoveText[p];
        if (depth > 1) Walk(depth - 1, search, states, texts);
        UnmakeMove();
        states->push_back(Raw());
        MakeMove(m);  // the move recorded at this ply: its text is written now if it was pending
        states->push_back(Raw());
        texts->push_back(first);
        texts->push_back(gameMoveText[p]);
        UnmakeMove();
        states->push_back(Raw());
    }
}

TEST(MakeUnmake, SearchMakeLeavesWhatTheGameMakeLeaves) {
    for (const char* fen : {static_cast<const char*>(nullptr), kiwipete,
                            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                            "4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1",
                            "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"}) {
        SCOPED_TRACE(fen == nullptr ? "start" : fen);
        std::vector<RawState> game, search;
        std::vector<std::string> gameTexts, searchTexts;
        SetUpWithTables(fen);
        Walk(2, false, &game, &gameTexts);
        SetUpWithTables(fen);
        Walk(2, true, &search, &searchTexts);
        ASSERT_EQ(game.size(), search.size());
        ASSERT_EQ(gameTexts.size(), searchTexts.size());
        for (size_t i = 0; i < game.size(); i++) {
            ASSERT_EQ(Difference(search[i], game[i]), "") << "step " << i;
        }
        for (size_t i = 0; i < gameTexts.size(); i += 2) {
            EXPECT_EQ(searchTexts[i], "marker");  // not written while the search plays
            EXPECT_EQ(searchTexts[i + 1], gameTexts[i]) << "move " << i / 2;
            EXPECT_EQ(gameTexts[i + 1], gameTexts[i]);  // kept on the replay
        }
    }
}

// Every root move of positions rich in special moves is taken back exactly.
TEST(MakeUnmake, TakebackRestoresEverythingForEveryRootMove) {
    for (const char* fen : {kiwipete, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                            "4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"}) {
        SCOPED_TRACE(fen);
        SetUpWithTables(fen);
        for (const Move& m : AllMoves()) {
            SCOPED_TRACE(Coord(m));
            PositionSnapshot before;
            TakeSnapshot(&before);
            MakeMove(m);
            ExpectConsistent();
            UnmakeMove();
            std::string why;
            EXPECT_TRUE(SnapshotMatches(before, &why)) << why;
        }
    }
}

TEST(MakeUnmake, CaptureFillsTheHoleWithTheLastEntryAndTakebackAppends) {
    SetUpWithTables(nullptr);  // lists in set-up order: knights, bishops, rooks, queen, king, pawns a to h
    Play("e2e4");
    Play("d7d5");
    const uint8_t victimIndex = pieceIndex[Sq("d5")];
    const PieceEntry last = pieceList[Black][pieceCount[Black] - 1];
    ASSERT_LT(victimIndex, pieceCount[Black] - 1);
    Play("e4d5");
    EXPECT_EQ(pieceCount[Black], 15);
    EXPECT_EQ(pieceList[Black][victimIndex].square, last.square);
    EXPECT_EQ(pieceList[Black][victimIndex].piece, last.piece);
    EXPECT_EQ(pieceIndex[last.square], victimIndex);
    UnmakeMove();
    EXPECT_EQ(pieceCount[Black], 16);
    EXPECT_EQ(pieceList[Black][15].square, Sq("d5"));
    EXPECT_EQ(pieceList[Black][15].piece, Pawn);
    EXPECT_EQ(pieceIndex[Sq("d5")], 15);
    ExpectConsistent();
}

TEST(MakeUnmake, OrdinaryCaptureMarksTheVictimDownBy15) {
    SetUpWithTables("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    const int16_t victimBefore = placementSum[Black];
    const int16_t moverBefore = placementSum[White];
    const uint32_t materialBefore = materialSum[Black];
    Play("e4d5");
    EXPECT_EQ(placementSum[Black], static_cast<int16_t>(victimBefore - pawnEvalTable[Black][Sq("d5")] - 15));
    EXPECT_EQ(placementSum[White], static_cast<int16_t>(moverBefore + pawnEvalTable[White][Sq("d5")] -
                                                        pawnEvalTable[White][Sq("e4")]));
    EXPECT_EQ(materialSum[Black], materialBefore - pieceValue[Pawn]);
    UnmakeMove();
    EXPECT_EQ(placementSum[Black], victimBefore);
    EXPECT_EQ(placementSum[White], moverBefore);
    EXPECT_EQ(materialSum[Black], materialBefore);
}

TEST(MakeUnmake, EnPassantTakesTheTableValueOnly) {
    SetUpWithTables("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const int16_t victimBefore = placementSum[Black];
    Play("e5d6");
    EXPECT_EQ(board[Sq("d5")], Empty);
    EXPECT_EQ(board[Sq("d6")], Pawn | White);
    EXPECT_EQ(placementSum[Black], static_cast<int16_t>(victimBefore - pawnEvalTable[Black][Sq("d5")]));
    ExpectConsistent();
    UnmakeMove();
    EXPECT_EQ(placementSum[Black], victimBefore);
    EXPECT_EQ(board[Sq("d5")], Pawn);
    EXPECT_EQ(board[Sq("d6")], Empty);
}

// Black captures en passant downwards: the victim stands above the target square.
TEST(MakeUnmake, BlackEnPassantRemovesThePawnAboveTheTarget) {
    SetUpWithTables("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1");
    Play("e4d3");
    EXPECT_EQ(board[Sq("d4")], Empty);
    EXPECT_EQ(board[Sq("d3")], Pawn);
    EXPECT_EQ(pieceCount[White], 1);
    ExpectConsistent();
}

struct CastlingCase {
    const char* name;
    const char* fen;
    const char* castling;
    const char* rookFrom;
    const char* rookTo;
};

const CastlingCase castlingCases[] = {
    {"WhiteKingSide", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "h1", "f1"},
    {"WhiteQueenSide", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "a1", "d1"},
    {"BlackKingSide", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "h8", "f8"},
    {"BlackQueenSide", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "a8", "d8"},
};

void PrintTo(const CastlingCase& c, std::ostream* os) { *os << c.name; }

class Castles : public ::testing::TestWithParam<CastlingCase> {};

// Castling moves the rook too, credits the side with 80 on top of the rook's table change and
// ends both of its rights; the takeback removes the credit again.
TEST_P(Castles, RookMovesTooAndTheSideGains80) {
    const CastlingCase& c = GetParam();
    SetUpWithTables(c.fen);
    const Colour side = sideToMove;
    const int16_t before = placementSum[side];
    const Square from = Sq(c.castling), to = Sq(c.castling + 2);
    const Square rookFrom = Sq(c.rookFrom), rookTo = Sq(c.rookTo);
    const int16_t expected = static_cast<int16_t>(
        before + kingEvalTable[side][to] - kingEvalTable[side][from] + rookEvalTable[side][rookTo] -
        rookEvalTable[side][rookFrom] + 80);
    Play(c.castling);
    EXPECT_EQ(placementSum[side], expected);
    EXPECT_EQ(board[rookTo], Rook | side);
    EXPECT_EQ(board[rookFrom], Empty);
    EXPECT_EQ(kingSquare[side], to);
    const uint8_t own = side == White ? WhiteKingSide | WhiteQueenSide : BlackKingSide | BlackQueenSide;
    EXPECT_EQ(castlingRights[gamePly] & own, 0);
    EXPECT_EQ(castlingRights[gamePly] | own, 15);
    ExpectConsistent();
    UnmakeMove();
    EXPECT_EQ(placementSum[side], before);
    EXPECT_EQ(board[rookFrom], Rook | side);
    EXPECT_EQ(kingSquare[side], from);
    ExpectConsistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, Castles, ::testing::ValuesIn(castlingCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A move onto or from a corner ends that corner's right, its key going out exactly once; a later
// move there changes nothing.
TEST(MakeUnmake, CornerMovesEndCastlingRightsOnce) {
    SetUpWithTables("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const HashKey start = keyHistory[gamePly];
    Play("h1h8");  // leaves h1 and takes on h8: both king-side rights go
    EXPECT_EQ(castlingRights[gamePly], WhiteQueenSide | BlackQueenSide);
    HashKey expected = start;
    XorKey(expected, rookHashTable[White][Sq("h1")]);
    XorKey(expected, rookHashTable[White][Sq("h8")]);
    XorKey(expected, rookHashTable[Black][Sq("h8")]);
    XorKey(expected, castlingHashTable[White][0]);
    XorKey(expected, castlingHashTable[Black][0]);
    XorKey(expected, movedHash);
    EXPECT_TRUE(SameKey(keyHistory[gamePly], expected));
    Play("e8e7");  // out of the rook's check: a king move ends the other black right
    EXPECT_EQ(castlingRights[gamePly], WhiteQueenSide);
    Play("h8h1");  // leaves h8 and lands on h1 again: no right left to clear there
    EXPECT_EQ(castlingRights[gamePly], WhiteQueenSide);
    ExpectConsistent();
    Play("a8a1");  // takes the rook on a1: the last right goes
    EXPECT_EQ(castlingRights[gamePly], 0);
    ExpectConsistent();
}

// e2-e4 sets e3 as the en-passant square though no pawn can take; e7-e5 puts its own file key
// in and takes the old one out in the same move; the next quiet move removes it.
TEST(MakeUnmake, EnPassantKeyGoesInAndOut) {
    SetUpWithTables(nullptr);
    const HashKey k0 = keyHistory[0];
    Play("e2e4");
    EXPECT_EQ(epSquare[gamePly], 69);
    HashKey expected = k0;
    XorKey(expected, pawnHashTable[White][Sq("e2")]);
    XorKey(expected, pawnHashTable[White][Sq("e4")]);
    XorKey(expected, enPassantHashTable[5]);
    XorKey(expected, movedHash);
    EXPECT_TRUE(SameKey(keyHistory[gamePly], expected));
    Play("e7e5");
    EXPECT_EQ(epSquare[gamePly], Sq("e6"));
    XorKey(expected, pawnHashTable[Black][Sq("e7")]);
    XorKey(expected, pawnHashTable[Black][Sq("e5")]);
    XorKey(expected, movedHash);  // the e-file key went in and out: one copy remains
    EXPECT_TRUE(SameKey(keyHistory[gamePly], expected));
    Play("g1f3");
    EXPECT_EQ(epSquare[gamePly], NoEpSquare);
    XorKey(expected, knightHashTable[White][Sq("g1")]);
    XorKey(expected, knightHashTable[White][Sq("f3")]);
    XorKey(expected, enPassantHashTable[5]);
    XorKey(expected, movedHash);
    EXPECT_TRUE(SameKey(keyHistory[gamePly], expected));
    ExpectConsistent();
    UnmakeMove();
    UnmakeMove();
    UnmakeMove();
    EXPECT_TRUE(SameKey(keyHistory[gamePly], k0));
}

TEST(MakeUnmake, PromotionWithCaptureRemovesTheVictimThenSwapsThePawn) {
    SetUpWithTables("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const uint8_t index = pieceIndex[Sq("e7")];
    const uint32_t white = materialSum[White], black = materialSum[Black];
    const int16_t placement = placementSum[White];
    Play("e7d8n");
    EXPECT_EQ(board[Sq("d8")], Knight | White);
    EXPECT_EQ(board[Sq("e7")], Empty);
    EXPECT_EQ(pieceList[White][index].piece, Knight | White);
    EXPECT_EQ(pieceList[White][index].square, Sq("d8"));
    EXPECT_EQ(materialSum[White], white + pieceValue[Knight] - pieceValue[Pawn]);
    EXPECT_EQ(materialSum[Black], black - pieceValue[Rook]);
    EXPECT_EQ(placementSum[White], static_cast<int16_t>(placement + knightEvalTable[White][Sq("d8")] -
                                                        pawnEvalTable[White][Sq("e7")]));
    ExpectConsistent();
    UnmakeMove();
    EXPECT_EQ(board[Sq("e7")], Pawn | White);
    EXPECT_EQ(board[Sq("d8")], Rook);
    EXPECT_EQ(pieceList[White][index].piece, Pawn | White);
    EXPECT_EQ(materialSum[White], white);
    EXPECT_EQ(placementSum[White], placement);
    ExpectConsistent();
}

TEST(MakeUnmake, IrreversiblePlyAndLastToSquare) {
    SetUpWithTables(nullptr);
    Play("g1f3");
    EXPECT_EQ(lastIrreversible[gamePly], 0);
    EXPECT_EQ(lastToSquare, Sq("f3"));
    Play("e7e5");
    EXPECT_EQ(lastIrreversible[gamePly], 2);  // a pawn move
    Play("f3e5");
    EXPECT_EQ(lastIrreversible[gamePly], 3);  // a capture
    Play("b8c6");
    EXPECT_EQ(lastIrreversible[gamePly], 3);  // carried
    UnmakeMove();
    EXPECT_EQ(lastToSquare, Sq("e5"));
    UnmakeMove();
    UnmakeMove();
    UnmakeMove();
    EXPECT_EQ(lastToSquare, 0);
    EXPECT_EQ(gamePly, 0);
}

// Replaying the move recorded at a ply keeps its text and the record's length; another move
// rewrites the text and cuts the record to the new ply.
TEST(GameRecord, SameMoveAtTheSamePlyReusesTheRecord) {
    SetUpWithTables(nullptr);
    const Move first = Play("e2e4");
    Play("e7e5");
    Play("g1f3");
    EXPECT_EQ(gameMovesCount, 3);
    EXPECT_STREQ(gameMoveText[0], " e2-e4 ");
    UnmakeMove();
    UnmakeMove();
    UnmakeMove();
    memcpy(gameMoveText[0], "marker", 7);
    MakeMove(first);
    EXPECT_STREQ(gameMoveText[0], "marker");
    EXPECT_EQ(gameMovesCount, 3);
    EXPECT_EQ(gamePly, 1);
    EXPECT_EQ(lastToSquare, Sq("e4"));
    Play("c7c5");
    EXPECT_STREQ(gameMoveText[1], " c7-c5 ");
    EXPECT_EQ(gameMovesCount, 2);
    EXPECT_EQ(Coord(gameMoves[1]), "c7c5");
}

// The engine's castling reads "  0-0  ", the opponent's as the king's move. A replay after the
// engine changed sides must keep the text recorded when the move was first played.
TEST(GameRecord, ReplayKeepsTheTextFormattedFirst) {
    SetUpWithTables("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    engineSide = White;
    const Move castling = Play("e1g1");
    EXPECT_STREQ(gameMoveText[0], "  0-0  ");
    UnmakeMove();
    engineSide = Black;
    MakeMove(castling);
    EXPECT_STREQ(gameMoveText[0], "  0-0  ");
    UnmakeMove();
    Play("e1c1");
    EXPECT_STREQ(gameMoveText[0], " e1-c1 ");
    EXPECT_EQ(gameMovesCount, 1);
}

// A move the search recorded gets the text it had when recorded once the game plays it, even
// after the engine changed sides or another line changed the mover on its square.
TEST(GameRecord, SearchRecordedMoveGetsItsTextWhenPlayed) {
    SetUpWithTables("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    engineSide = White;
    memcpy(gameMoveText[0], "marker", 7);
    const std::vector<Move> moves = AllMoves();
    ASSERT_NE(FindMove(moves, "e1g1"), nullptr);
    ASSERT_NE(FindMove(moves, "a1a8"), nullptr);
    const Move castling = *FindMove(moves, "e1g1");
    MakeMoveWithoutText(castling);
    EXPECT_STREQ(gameMoveText[0], "marker");  // not written yet
    EXPECT_EQ(gameMovesCount, 1);
    UnmakeMove();
    engineSide = Black;
    MakeMove(castling);
    EXPECT_STREQ(gameMoveText[0], "  0-0  ");
    EXPECT_EQ(sideToMove, Black);
    EXPECT_EQ(engineSide, Black);
    UnmakeMove();

    // Recorded by the search, then played by the game: the same as recorded by the game.
    const Move rook = *FindMove(moves, "a1a8");
    MakeMoveWithoutText(rook);
    UnmakeMove();
    MakeMove(rook);
    EXPECT_STREQ(gameMoveText[0], " a1-a8 ");
    EXPECT_EQ(board[Sq("a8")], Rook | White);
    UnmakeMove();
    EXPECT_EQ(board[Sq("a1")], Rook | White);
}

}  // namespace

// The key word a node computes to prefetch a child's table slot is the one MakeMove then gives
// the child, for every kind of move: castling, rights lost by a king, a rook or a capture on a
// corner, en passant in and out, promotions with and without capture.
TEST(KeyAhead, FirstKeyWordAfterIsTheOneMakeMoveComputes) {
    for (const char* fen : {kiwipete, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                            "4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1",
                            "r3k2r/4p3/8/8/3Pp3/8/1p6/R3K2R b KQkq d3 0 1"}) {
        SCOPED_TRACE(fen);
        SetUpWithTables(fen);
        for (const Move& m : AllMoves()) {
            SCOPED_TRACE(Coord(m));
            const uint32_t ahead = FirstKeyWordAfter(m);
            MakeMove(m);
            EXPECT_EQ(ahead, keyHistory[gamePly].key0);
            UnmakeMove();
        }
    }
}
