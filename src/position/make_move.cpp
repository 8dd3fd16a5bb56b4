// position/make_move.cpp — MakeMove and UnmakeMove. Everything that depends on one ply only is
// written into slot gamePly + 1 from slot gamePly, so taking a move back just lowers gamePly;
// what is shared by all plies (board, lists, sums, king squares) is changed in place and
// reversed step by step.
#include "position/make_move.h"

#include "board/move_text.h"
#include "board/move_tables.h"
#include "board/piece_bits.h"
#include "eval/eval_tables.h"

HashKey keyHistory[PlyCapacity];
uint16_t lastIrreversible[PlyCapacity];
Move gameMoves[PlyCapacity];
char gameMoveText[PlyCapacity][8];
uint16_t gameMovesCount;
Square lastToSquare;

namespace {

constexpr Square A1 = 33, H1 = 40, A8 = 145, H8 = 152;

// Fixed placement adjustments kept only incrementally (a recount drops them): a side loses 15
// beyond the victim's table value when a piece of it is captured (en passant excepted), and a
// side that castles gains 80.
constexpr int CaptureMark = 15;
constexpr int CastleCredit = 80;

inline void AddPlacement(Colour c, int delta) {
    placementSum[c] = static_cast<int16_t>(placementSum[c] + delta);
}

// Clears one castling right and takes its key out, only while the right is still held.
inline void DropRight(uint8_t right, const HashKey& key, uint8_t& rights, HashKey& position) {
    if (rights & right) {
        rights = static_cast<uint8_t>(rights & ~right);
        XorKey(position, key);
    }
}

// The placement and key tables of every piece code, chosen by its kind bits in the order
// GetEvalTable and GetHashTable test them; a code without a kind bit has none, and those two
// (with their error messages) are asked instead. Saves the chain of bit tests at every move.
struct CodeTables {
    int16_t (*eval)[SquareSlots];
    HashKey (*keys)[SquareSlots];
};

const auto codeTables = [] {
    struct {
        CodeTables byCode[256];
    } t{};
    for (int code = 0; code < 256; code++) {
        CodeTables& e = t.byCode[code];
        if (code & Pawn) {
            e = {pawnEvalTable, pawnHashTable};
        } else if (code & Knight) {
            e = {knightEvalTable, knightHashTable};
        } else if (code & Bishop) {
            e = {bishopEvalTable, bishopHashTable};
        } else if (code & Rook) {
            e = {rookEvalTable, rookHashTable};
        } else if (code & Queen) {
            e = {queenEvalTable, queenHashTable};
        } else if (code & King) {
            e = {kingEvalTable, kingHashTable};
        }
    }
    return t;
}();

inline const int16_t* EvalTableOf(PieceCode piece, Colour c) {
    const auto eval = codeTables.byCode[piece].eval;
    return eval != nullptr ? eval[c] : GetEvalTable(piece, c);
}

inline const HashKey* KeysOf(PieceCode piece, Colour c) {
    const auto keys = codeTables.byCode[piece].keys;
    return keys != nullptr ? keys[c] : GetHashTable(piece, c);
}

// The castling rights a move from or onto each square can take away (the rook corners).
const auto cornerRights = [] {
    struct {
        uint8_t bySquare[SquareSlots];
    } t{};
    t.bySquare[H1] = WhiteKingSide;
    t.bySquare[A1] = WhiteQueenSide;
    t.bySquare[H8] = BlackKingSide;
    t.bySquare[A8] = BlackQueenSide;
    return t;
}();

// Takes the piece on s out of colour c's list: the last entry fills the hole.
[[gnu::always_inline]] inline void RemoveFromList(Colour c, Square s) {
    const uint8_t i = pieceIndex[s];
    ClearBit(pieceList[c][i].piece, s);
    const uint8_t last = static_cast<uint8_t>(pieceCount[c] - 1);
    pieceList[c][i] = pieceList[c][last];
    pieceIndex[pieceList[c][i].square] = i;
    pieceCount[c] = last;
}

// The castling rook's home and castled squares on the mover's back rank.
void CastlingRookSquares(const Move& move, Colour c, Square* home, Square* castled) {
    const Square base = c == White ? A1 : A8;
    if (move.flags & CastleKingSide) {
        *home = static_cast<Square>(base + 7);
        *castled = static_cast<Square>(base + 5);
    } else {
        *home = base;
        *castled = static_cast<Square>(base + 3);
    }
}

// Moves the piece on `from` to `to` (whatever stood there is overwritten) in c's list.
[[gnu::always_inline]] inline void ShiftPiece(Colour c, Square from, Square to) {
    const uint8_t i = pieceIndex[from];
    MoveBit(pieceList[c][i].piece, from, to);
    pieceList[c][i].square = to;
    pieceIndex[to] = i;
    pieceIndex[from] = 0;
    board[to] = board[from];
    board[from] = Empty;
}

}  // namespace

namespace {

// A move the search recorded leaves its text unwritten: the search never reads it, and the
// text is worked out only when the game plays the same move at that ply. What the text depends
// on is kept as it was when the move was recorded, so it reads as if formatted then.
struct PendingText {
    bool pending;
    PieceCode mover;
    Colour side;
    Colour engine;
};
PendingText pendingText[PlyCapacity];

void WritePendingText(uint16_t p) {
    const Move& m = gameMoves[p];
    const PendingText& t = pendingText[p];
    const PieceCode onFrom = board[m.from];
    const Colour side = sideToMove;
    const Colour engine = engineSide;
    board[m.from] = t.mover;
    sideToMove = t.side;
    engineSide = t.engine;
    FormatMove(m, gameMoveText[p]);
    board[m.from] = onFrom;
    sideToMove = side;
    engineSide = engine;
    pendingText[p].pending = false;
}

}  // namespace

template <bool WriteText>
inline void PlayMove(const Move& move) {
    const Colour d = sideToMove;
    const Colour o = d == White ? Black : White;
    const uint16_t p = gamePly;
    const uint16_t n = static_cast<uint16_t>(p + 1);
    HashKey& key = keyHistory[n];
    const Square from = move.from;
    const Square to = move.to;

    // 1. Record. Playing the move already recorded at this ply again keeps its text, which was
    //    formatted when it was first played (the engine's side may have changed since).
    lastToSquare = to;
    if (gameMovesCount > p && SameMove(gameMoves[p], move)) {
        if (WriteText && pendingText[p].pending) WritePendingText(p);
        gamePly = n;
    } else {
        if constexpr (WriteText) {
            FormatMove(move, gameMoveText[p]);
            pendingText[p].pending = false;
        } else {
            pendingText[p] = PendingText{true, board[from], sideToMove, engineSide};
        }
        gameMoves[p] = move;
        gamePly = n;
        gameMovesCount = n;
    }

    // 2. Carry the per-ply state; a pawn move or capture can never be repeated past.
    castlingRights[n] = castlingRights[p];
    key = keyHistory[p];
    lastIrreversible[n] = lastIrreversible[p];
    const PieceCode mover = board[from];
    if ((mover & Pawn) || move.captured != 0) lastIrreversible[n] = n;

    // 3. and 4. The mover leaves `from` for `to`.
    const int16_t* moverEval = EvalTableOf(mover, d);
    AddPlacement(d, moverEval[to] - moverEval[from]);
    const HashKey* moverKeys = KeysOf(mover, d);
    XorKey(key, moverKeys[from]);
    XorKey(key, moverKeys[to]);

    // 5. A move from or onto a corner ends the castling on that side for good.
    uint8_t& rights = castlingRights[n];
    if ((cornerRights.bySquare[from] | cornerRights.bySquare[to]) != 0) {
        const auto touches = [from, to](Square corner) { return from == corner || to == corner; };
        if (touches(H1)) DropRight(WhiteKingSide, castlingHashTable[White][0], rights, key);
        if (touches(A1)) DropRight(WhiteQueenSide, castlingHashTable[White][1], rights, key);
        if (touches(H8)) DropRight(BlackKingSide, castlingHashTable[Black][0], rights, key);
        if (touches(A8)) DropRight(BlackQueenSide, castlingHashTable[Black][1], rights, key);
    }

    // 6. A king move, castling included, ends both of its side's rights.
    if (mover & King) {
        kingSquare[d] = to;
        if (d == White) {
            DropRight(WhiteKingSide, castlingHashTable[White][0], rights, key);
            DropRight(WhiteQueenSide, castlingHashTable[White][1], rights, key);
        } else {
            DropRight(BlackKingSide, castlingHashTable[Black][0], rights, key);
            DropRight(BlackQueenSide, castlingHashTable[Black][1], rights, key);
        }
    }

    // 7. The victim; its figures come from the board, not from the move record.
    if (move.flags & EnPassant) {
        const Square v = pawnPushes[o][to][0];
        materialSum[o] -= pieceValue[board[v]];
        RemoveFromList(o, v);
        board[v] = Empty;
        AddPlacement(o, -pawnEvalTable[o][v]);
        XorKey(key, pawnHashTable[o][v]);
    } else if (move.flags & Capture) {
        const PieceCode victim = board[to];
        materialSum[o] -= pieceValue[victim];
        RemoveFromList(o, to);
        AddPlacement(o, -(EvalTableOf(victim, o)[to] + CaptureMark));
        XorKey(key, KeysOf(victim, o)[to]);
    }

    // 8. The castling rook.
    if (move.flags & (CastleKingSide | CastleQueenSide)) {
        Square home, castled;
        CastlingRookSquares(move, d, &home, &castled);
        ShiftPiece(d, home, castled);
        AddPlacement(d, rookEvalTable[d][castled] - rookEvalTable[d][home] + CastleCredit);
        XorKey(key, rookHashTable[d][home]);
        XorKey(key, rookHashTable[d][castled]);
    }

    // 9. Promotion: steps 3 and 4 placed a pawn on `to`; swap it for the new piece.
    if (move.flags & Promotion) {
        const PieceCode q = move.promotion;
        materialSum[d] += pieceValue[q] - pieceValue[board[from]];
        ClearBit(board[from], from);
        PlaceBit(q, from);
        board[from] = q;
        pieceList[d][pieceIndex[from]].piece = q;
        AddPlacement(d, EvalTableOf(q, d)[to] - pawnEvalTable[d][to]);
        XorKey(key, KeysOf(q, d)[to]);
        XorKey(key, pawnHashTable[d][to]);
    }

    // 10. Move the piece (over the victim of an ordinary capture).
    ShiftPiece(d, from, to);

    // 11. En-passant square and key: in for a two-step push, out for the previous ply's.
    if (move.flags & DoublePush) {
        epSquare[n] = pawnPushes[d][from][0];
        XorKey(key, enPassantHashTable[FileOf(from)]);
    } else {
        epSquare[n] = NoEpSquare;
    }
    if (epSquare[p] != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(epSquare[p])]);

    // 12.
    XorKey(key, movedHash);
    sideToMove = o;
}

void MakeMove(const Move& move) { PlayMove<true>(move); }

void MakeMoveWithoutText(const Move& move) { PlayMove<false>(move); }

void UnmakeMove() {
    const Move m = gameMoves[gamePly - 1];
    const Colour c = sideToMove == White ? Black : White;
    const Colour o = sideToMove;

    // 1.
    gamePly--;
    const uint16_t p = gamePly;
    lastToSquare = p > 0 ? gameMoves[p - 1].to : 0;
    sideToMove = c;

    // 2. The piece goes back.
    ShiftPiece(c, m.to, m.from);
    if (board[m.from] & King) kingSquare[c] = m.from;

    // 3. A promoted piece becomes the pawn again.
    if (m.flags & Promotion) {
        const PieceCode g = board[m.from];
        const PieceCode pawn = static_cast<PieceCode>(Pawn | c);
        materialSum[c] += pieceValue[pawn] - pieceValue[g];
        ClearBit(g, m.from);
        PlaceBit(pawn, m.from);
        board[m.from] = pawn;
        pieceList[c][pieceIndex[m.from]].piece = pawn;
        AddPlacement(c, pawnEvalTable[c][m.to] - EvalTableOf(g, c)[m.to]);
    }

    // 4. The castling rook goes home.
    if (m.flags & (CastleKingSide | CastleQueenSide)) {
        Square home, castled;
        CastlingRookSquares(m, c, &home, &castled);
        ShiftPiece(c, castled, home);
        AddPlacement(c, rookEvalTable[c][home] - rookEvalTable[c][castled] - CastleCredit);
    }

    // 5. The victim returns at the end of its list.
    if (m.flags & Capture) {
        const bool enPassant = (m.flags & EnPassant) != 0;
        const Square v = enPassant ? pawnPushes[o][m.to][0] : m.to;
        const PieceCode cp = m.captured;
        materialSum[o] += pieceValue[cp];
        pieceIndex[v] = pieceCount[o];
        pieceList[o][pieceCount[o]] = PieceEntry{v, cp};
        PlaceBit(cp, v);
        pieceCount[o]++;
        board[v] = cp;
        if (enPassant)
            AddPlacement(o, pawnEvalTable[o][v]);
        else
            AddPlacement(o, EvalTableOf(cp, o)[v] + CaptureMark);
    }

    // 6. The mover's placement (the pawn again after a promotion).
    const int16_t* moverEval = EvalTableOf(board[m.from], c);
    AddPlacement(c, moverEval[m.from] - moverEval[m.to]);
}
