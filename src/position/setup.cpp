// Placing pieces on the cleared board: AddPiece with the endgame switch, and the start position.
#include "position/setup.h"

#include <cstdio>

#include "eval/eval_tables.h"
#include "platform/console.h"
#include "position/hash_keys.h"
#include "position/make_move.h"

uint8_t endgameReached = 0;
uint32_t engineMoveCount = 0;

// Once the engine has played long enough for the game to thin out, pawns and pieces are worth
// more and the king's value drops to a fighting piece's. Fires at most once per process; a
// piece already counted keeps its old value in materialSum.
static void EndgameSwitch() {
    ConsoleWrite("\n[Zorvani] endgame reached\n");
    ConsoleWrite("[Zorvani] setting new piece values\n");
    kingValue = 400;
    pawnValue += 80;
    knightValue += 20;
    bishopValue += 20;
    rookValue += 20;
    queenValue += 20;
    SetPieceValues();
    endgameReached = 1;
}

void AddPiece(PieceCode piece, Square square) {
    const Colour c = piece & White;
    board[square] = piece;
    pieceIndex[square] = pieceCount[c];
    pieceList[c][pieceCount[c]] = {square, piece};
    ++pieceCount[c];
    if (piece & King) kingSquare[c] = square;
    materialSum[c] += pieceValue[piece];

    if (engineMoveCount > 30 && endgameReached == 0 &&
        (materialSum[White] <= 5000 || materialSum[Black] <= 5000)) {
        EndgameSwitch();
    }

    XorKey(keyHistory[gamePly], GetHashTable(piece, c)[square]);
}

void SetStartPosition() {
    // The order of insertion is the order of the piece lists, and so the order in which the
    // generators list moves: knights, bishops, rooks, queen, king, then the pawns a to h.
    struct Placement {
        PieceCode kind;
        int file;
    };
    const Placement backRank[8] = {
        {Knight, 2}, {Knight, 7}, {Bishop, 3}, {Bishop, 6},
        {Rook, 1},   {Rook, 8},   {Queen, 4},  {King, 5},
    };
    for (Colour c : {White, Black}) {
        const int homeRank = c == White ? 1 : 8;
        const int pawnRank = c == White ? 2 : 7;
        for (const Placement& p : backRank) {
            AddPiece(static_cast<PieceCode>(p.kind | c), MakeSquare(p.file, homeRank));
        }
        for (int file = 1; file <= 8; ++file) {
            AddPiece(static_cast<PieceCode>(Pawn | c), MakeSquare(file, pawnRank));
        }
    }

    castlingRights[gamePly] = WhiteKingSide | WhiteQueenSide | BlackKingSide | BlackQueenSide;
    XorKey(keyHistory[gamePly], castlingHashTable[White][0]);
    XorKey(keyHistory[gamePly], castlingHashTable[White][1]);
    XorKey(keyHistory[gamePly], castlingHashTable[Black][0]);
    XorKey(keyHistory[gamePly], castlingHashTable[Black][1]);
}

void ClearBoard() {
    // 1. Border everywhere, then open the 64 playing squares.
    for (int i = 0; i < BoardCells; i++) board[i] = OffBoard;
    for (int rank = 1; rank <= 8; rank++)
        for (int file = 1; file <= 8; file++) board[MakeSquare(file, rank)] = Empty;
    // 2.
    sideToMove = White;
    // 3.
    pieceCount[White] = 0;
    pieceCount[Black] = 0;
    for (int s = 33; s <= 152; s++) pieceIndex[s] = 0;
    // 4.
    kingSquare[White] = 0;
    kingSquare[Black] = 0;
    // 5.
    gameMovesCount = 0;
    gamePly = 0;
    // 6. No rights until the set-up grants them.
    epSquare[0] = NoEpSquare;
    castlingRights[0] = 0;
    // 7.
    materialSum[White] = 0;
    materialSum[Black] = 0;
    keyHistory[0].key0 = 0;
    keyHistory[0].key1 = 0;
    lastIrreversible[0] = 0;
    // 8. Recount over the empty lists (writes its one empty line).
    ComputePlacementSums();
    // 9. (The history credit is the search's: NewGame clears it.)
    // 10.
    lastToSquare = 0;
}
