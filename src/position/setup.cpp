// Placing pieces on the cleared board: AddPiece with the endgame switch, the start position, and
// a described position once it has been found playable.
#include "position/setup.h"

#include <cstdio>
#include <cstring>

#include "board/move_tables.h"
#include "board/piece_bits.h"
#include "eval/eval_tables.h"
#include "platform/console.h"
#include "position/hash_keys.h"
#include "position/make_move.h"

uint8_t endgameReached = 0;
uint32_t engineMoveCount = 0;
uint16_t setUpPly = 0;
uint32_t setUpMoveNumber = 1;
Colour setUpSide = White;

namespace {

// A fifty-move count beyond 100 plies changes nothing: the draw can be claimed either way.
constexpr uint32_t FiftyMovePlies = 100;

} // namespace

uint32_t MoveNumberAt(int ply) {
    // Counted in plies from White's move of the set-up position's move number.
    const int plies = ply - setUpPly + (setUpSide == Black ? 1 : 0);
    return setUpMoveNumber + static_cast<uint32_t>(plies / 2);
}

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

void ResetSetup() {
    engineMoveCount = 0;
    setUpPly = 0;
    setUpMoveNumber = 1;
    setUpSide = White;
    endgameReached = 0;
    ResetPieceValues();
}

void AddPiece(PieceCode piece, Square square) {
    const Colour c = piece & White;
    board[square] = piece;
    pieceIndex[square] = pieceCount[c];
    pieceList[c][pieceCount[c]] = {square, piece};
    PlaceBit(piece, square);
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
    for (auto& kinds : pieceBits.All())
        for (uint64_t& set : kinds) set = 0;
    for (int s = 33; s <= 152; s++) pieceIndex[s] = 0;
    // 4.
    kingSquare[White] = 0;
    kingSquare[Black] = 0;
    // 5. The game record begins at ply 0 with White's first move.
    gameMovesCount = 0;
    gamePly = 0;
    setUpPly = 0;
    setUpMoveNumber = 1;
    setUpSide = White;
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

// ---- A described position ----------------------------------------------------------------------
namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// Number of pieces of `colour` that attack square s on the described board.
int CountAttackers(const PieceCode* cells, Square s, Colour colour) {
    int attackers = 0;
    const PieceCode pawn = static_cast<PieceCode>(Pawn | colour);
    // A pawn attacks forward: a White pawn reaches s from below, a Black one from above.
    const int pawnFrom[2] = {colour == White ? -15 : 15, colour == White ? -17 : 17};
    for (int step : pawnFrom) attackers += cells[s + step] == pawn;
    for (int16_t step : knightOffsets) attackers += cells[s + step] == (Knight | colour);
    for (int i = 0; i < 8; ++i) {
        const int16_t step = rayDirections[i];
        attackers += cells[s + step] == (King | colour);
        const PieceCode sliders = i < 4 ? DiagonalSliders : StraightSliders;
        int t = s + step;
        while (cells[t] == Empty) t += step;
        const PieceCode piece = cells[t];
        if (piece != OffBoard && (piece & White) == colour && (piece & sliders)) ++attackers;
    }
    return attackers;
}

// A right is only kept while its king and rook stand at home; anything else could let the
// generators castle with a piece that is not there.
uint8_t RightsAtHome(const PieceCode* cells, uint8_t rights) {
    const bool whiteKingHome = cells[MakeSquare(5, 1)] == (King | White);
    const bool blackKingHome = cells[MakeSquare(5, 8)] == King;
    if (!whiteKingHome || cells[MakeSquare(8, 1)] != (Rook | White)) rights &= ~WhiteKingSide;
    if (!whiteKingHome || cells[MakeSquare(1, 1)] != (Rook | White)) rights &= ~WhiteQueenSide;
    if (!blackKingHome || cells[MakeSquare(8, 8)] != Rook) rights &= ~BlackKingSide;
    if (!blackKingHome || cells[MakeSquare(1, 8)] != Rook) rights &= ~BlackQueenSide;
    return rights;
}

// The square a pawn just passed over with a two-step push: on rank 6 with White to move (a Black
// pawn went from rank 7 to rank 5), on rank 3 with Black to move.
bool CheckEnPassant(const PositionDescription& d, std::string* error) {
    if (d.ep == NoEpSquare) return true;
    if (d.ep >= SquareSlots || d.cells[d.ep] == OffBoard) {
        return Fail(error, "bad en-passant square");
    }
    const std::string name{char('a' + FileOf(d.ep) - 1), char('0' + RankOf(d.ep))};
    const int wantedRank = d.side == White ? 6 : 3;
    if (RankOf(d.ep) != wantedRank) {
        return Fail(error, "en-passant square '" + name + "' is not on rank " +
                               std::to_string(wantedRank));
    }
    const int forward = d.side == White ? -16 : 16; // from the square towards the pushed pawn
    const Colour pusher = d.side == White ? Black : White;
    if (d.cells[d.ep] != Empty || d.cells[d.ep - forward] != Empty ||
        d.cells[d.ep + forward] != (Pawn | pusher)) {
        return Fail(error, "en-passant square '" + name + "' follows no two-step pawn push");
    }
    return true;
}

bool CheckPosition(const PositionDescription& d, std::string* error) {
    int kings[2] = {0, 0};
    int pieces[2] = {0, 0};
    Square king[2] = {0, 0};
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square s = MakeSquare(file, rank);
            const PieceCode piece = d.cells[s];
            if (piece == Empty) continue;
            const Colour c = piece & White;
            ++pieces[c];
            if (piece & King) {
                ++kings[c];
                king[c] = s;
            }
            if ((piece & Pawn) && (rank == 1 || rank == 8)) {
                return Fail(error, "a pawn on rank " + std::to_string(rank));
            }
        }
    }
    for (Colour c : {White, Black}) {
        const char* name = c == White ? "White" : "Black";
        if (kings[c] != 1) return Fail(error, std::string(name) + " needs exactly one king");
        if (pieces[c] > 16) return Fail(error, std::string(name) + " has more than 16 pieces");
    }
    if (!CheckEnPassant(d, error)) return false;

    // The side that has just moved cannot have left its king in check, and no legal game puts
    // more than two pieces in check at once (the generators stop the program on that).
    const Colour side = d.side;
    const Colour other = side == White ? Black : White;
    if (CountAttackers(d.cells, king[other], side) > 0) {
        return Fail(error, "the side not to move is in check");
    }
    if (CountAttackers(d.cells, king[side], other) > 2) {
        return Fail(error, "the side to move is in check by more than two pieces");
    }
    return true;
}

} // namespace

void ClearDescription(PositionDescription& description) {
    memset(description.cells, OffBoard, BoardCells);
    for (int rank = 1; rank <= 8; rank++)
        for (int file = 1; file <= 8; file++) description.cells[MakeSquare(file, rank)] = Empty;
    description.side = White;
    description.rights = 0;
    description.ep = NoEpSquare;
    description.halfmoves = 0;
    description.moveNumber = 1;
}

bool SetUpPosition(const PositionDescription& d, std::string* error) {
    if (!CheckPosition(d, error)) return false;
    const uint8_t rights = RightsAtHome(d.cells, d.rights);

    ClearBoard();
    // The position stands as many plies into the game as the fifty-move count says, every ply
    // since ply 0 reversible: the draw rule then counts the plies before the set-up. Below it no
    // position is known; the zero key of those plies matches no position's key (a key is the sum
    // of random numbers), and no takeback goes there. Those plies hold no move either: the
    // move ordering reads where the last move went, and an earlier game's record there would make
    // the search of the set-up depend on what was played before it.
    const uint16_t ply =
        static_cast<uint16_t>(d.halfmoves < FiftyMovePlies ? d.halfmoves : FiftyMovePlies);
    for (int i = 0; i <= ply; ++i) {
        keyHistory[i] = HashKey{0, 0};
        lastIrreversible[i] = 0;
        castlingRights[i] = 0;
        epSquare[i] = NoEpSquare;
        plyToSquare[i] = 0;
        if (i < ply) gameMoves[i] = Move{};
    }
    gamePly = ply;
    gameMovesCount = ply;
    setUpPly = ply;
    setUpMoveNumber = d.moveNumber >= 1 ? d.moveNumber : 1;
    setUpSide = d.side;

    // Pieces go into the lists rank 8 to rank 1 and a to h within a rank, the order of a FEN;
    // that order is the generators' move order for this position.
    for (int rank = 8; rank >= 1; --rank) {
        for (int file = 1; file <= 8; ++file) {
            const Square s = MakeSquare(file, rank);
            if (d.cells[s] != Empty) AddPiece(d.cells[s], s);
        }
    }

    sideToMove = d.side;
    castlingRights[ply] = rights;
    epSquare[ply] = d.ep;
    HashKey& key = keyHistory[ply];
    if (rights & WhiteKingSide) XorKey(key, castlingHashTable[White][0]);
    if (rights & WhiteQueenSide) XorKey(key, castlingHashTable[White][1]);
    if (rights & BlackKingSide) XorKey(key, castlingHashTable[Black][0]);
    if (rights & BlackQueenSide) XorKey(key, castlingHashTable[Black][1]);
    if (d.ep != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(d.ep)]);
    // Every move XORs movedHash in, so a position with Black to move carries it.
    if (d.side == Black) XorKey(key, movedHash);
    return true;
}
