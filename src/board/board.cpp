// board/board.cpp — the position's storage, the move-list accounting and the board reset.
#include "board/board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval_tables.h"
#include "position/make_move.h"
#include "search/ordering.h"

PieceCode board[BoardCells];
PieceEntry pieceList[2][16];
uint8_t pieceCount[2];
uint8_t pieceIndex[SquareSlots];
Square kingSquare[2];
Colour sideToMove = White;
Colour engineSide = Black;

uint16_t gamePly;
uint8_t castlingRights[PlyCapacity];
Square epSquare[PlyCapacity];

int16_t pinDirection[SquareSlots];
uint8_t checkCount;
Checker checkers[2];

uint16_t nrMoveLists;
uint32_t movesGenerated;
uint32_t timesGenerated;

Move* AllocateMoveList(uint8_t count) {
    Move* list = static_cast<Move*>(malloc(sizeof(Move) * count));
    if (list == nullptr) {
        printf("ERROR: malloc van ptr mislukt\n");
        AbortProcess();
    }
    nrMoveLists++;
    return list;
}

void FreeMoveList(Move* list) {
    free(list);
    nrMoveLists--;
}

void AbortProcess() {
    fflush(stdout);
    exit(1);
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
    // 9. A new game starts without history credit.
    memset(historyTable, 0, sizeof(historyTable));
    // 10.
    lastToSquare = 0;
}
