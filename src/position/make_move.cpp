// position/make_move.cpp — MakeMove and UnmakeMove. Everything that depends on one ply only is
// written into slot gamePly + 1 from slot gamePly, so taking a move back just lowers gamePly;
// what is shared by all plies (board, lists, sums, king squares) is changed in place and
// reversed step by step.
#include "position/make_move.h"

#include <cstddef>
#include <cstring>

#include "board/move_text.h"
#include "board/move_tables.h"
#include "board/piece_bits.h"
#include "eval/eval_tables.h"

namespace {

constexpr Square A1 = 33, E1 = 37, H1 = 40, A8 = 145, E8 = 149, H8 = 152;

// How the move into ply k was made: ByAnyMove, or by one of the search's short ways, which kept
// the placement sums of ply k - 1 in placementBefore[k] for the takeback to put back. Nothing
// but a new search's recount changes the sums other than a move, and no search starts with a
// move of another search still on the board, so putting them back gives what taking the move's
// figures off again would give.
using namespace make_move_detail;
constexpr StateArray<&BoardState::madeBy> madeBy{};
constexpr StateArray<&BoardState::placementBefore> placementBefore{};
static_assert(sizeof placementSum.All() == sizeof placementBefore[0]);

// Fixed placement adjustments kept only incrementally (a recount drops them): a side loses 15
// beyond the victim's table value when a piece of it is captured (en passant excepted), and a
// side that castles gains 80.
constexpr int CaptureMark = 15;
constexpr int CastleCredit = 80;

inline void AddPlacement(std::size_t c, int delta) {
    placementSum[c] = static_cast<int16_t>(placementSum[c] + delta);
}

// The placement and key rows of every piece code, chosen by its kind bits in the order
// GetEvalTable and GetHashTable test them and by its colour bit; a code without a kind bit has
// none, and those two (with their error messages) are asked instead. Saves the chain of bit tests
// at every move.
struct CodeRows {
    const int16_t* eval;
    const HashKey* keys;
    uint64_t bitsSlot;  // the code's set in pieceBits, as an index into both colours' rows
                        // (every thread has its own pieceBits: see BitsOf)
    const void* unused;  // a power-of-two entry size keeps the index a shift
};

const auto codeRows = [] {
    struct {
        CodeRows byCode[256];
    } t{};
    for (int code = 0; code < 256; code++) {
        const int c = code & White;
        CodeRows& e = t.byCode[code];
        e.bitsSlot = uint64_t(c) * 8 + uint64_t(piecebits::KindSlot(static_cast<PieceCode>(code)));
        if (code & Pawn) {
            e.eval = pawnEvalTable[c], e.keys = pawnHashTable[c];
        } else if (code & Knight) {
            e.eval = knightEvalTable[c], e.keys = knightHashTable[c];
        } else if (code & Bishop) {
            e.eval = bishopEvalTable[c], e.keys = bishopHashTable[c];
        } else if (code & Rook) {
            e.eval = rookEvalTable[c], e.keys = rookHashTable[c];
        } else if (code & Queen) {
            e.eval = queenEvalTable[c], e.keys = queenHashTable[c];
        } else if (code & King) {
            e.eval = kingEvalTable[c], e.keys = kingHashTable[c];
        }
    }
    return t;
}();

// The code's set in this thread's pieceBits.
inline uint64_t& BitsOf(const CodeRows& rows) {
    return (&pieceBits[0][0])[rows.bitsSlot];
}

// The rows of a piece of colour c (the colour bit of every code on the board is its owner's).
inline const int16_t* EvalTableOf(PieceCode piece, Colour c) {
    const int16_t* eval = codeRows.byCode[piece].eval;
    return eval != nullptr ? eval : GetEvalTable(piece, c);
}

inline const HashKey* KeysOf(PieceCode piece, Colour c) {
    const HashKey* keys = codeRows.byCode[piece].keys;
    return keys != nullptr ? keys : GetHashTable(piece, c);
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

// What a plain move from or onto each square takes away of the castling rights: the rook corners,
// and for a move from a king's home square that side's two rights. A side keeps rights only with
// its king at home (the set-up drops the others, and a king move ends them), so while it has them
// a move from the king's square is the king's move and nothing else moves onto that square; the
// table then gives what the corner test and the king test give together.
const auto rightsLost = [] {
    struct {
        uint8_t from[SquareSlots];
        uint8_t to[SquareSlots];
    } t{};
    for (int s = 0; s < SquareSlots; s++) t.from[s] = t.to[s] = cornerRights.bySquare[s];
    t.from[E1] |= WhiteKingSide | WhiteQueenSide;
    t.from[E8] |= BlackKingSide | BlackQueenSide;
    return t;
}();

// The key terms of the castling rights in `lost`.
inline HashKey LostRightsKey(uint8_t lost) {
    HashKey terms{};
    if (lost & WhiteKingSide) XorKey(terms, castlingHashTable[White][0]);
    if (lost & WhiteQueenSide) XorKey(terms, castlingHashTable[White][1]);
    if (lost & BlackKingSide) XorKey(terms, castlingHashTable[Black][0]);
    if (lost & BlackQueenSide) XorKey(terms, castlingHashTable[Black][1]);
    return terms;
}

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
// on is kept as it was when the move was recorded, so it reads as if formatted then. It rides in
// the record's eighth byte, which SameMove ignores, so recording it costs no store of its own: 0
// once the text is written, else PendingMark with the mover's code, which is all a move text
// reads besides the move unless the move castles. A castling move, or a mover code that does not
// fit in seven bits, keeps the full record in pendingText and the byte holds PendingMark alone.
constexpr uint8_t PendingMark = 0x80;
constexpr int PendingByte = 7;

constexpr StateArray<&BoardState::pendingText> pendingText{};

inline uint8_t PendingOf(const Move& m) {
    uint8_t b;
    memcpy(&b, reinterpret_cast<const unsigned char*>(&m) + PendingByte, 1);
    return b;
}

// The move as stored in the record, with its pending byte.
inline Move WithPending(const Move& move, uint8_t pending) {
    uint64_t word;
    memcpy(&word, &move, sizeof word);
    word = (word & 0x00FFFFFFFFFFFFFFull) | (uint64_t{pending} << 56);
    Move stored;
    memcpy(static_cast<void*>(&stored), &word, sizeof stored);
    return stored;
}

inline bool TextDependsOnSides(const Move& m) {
    return (m.flags & (CastleKingSide | CastleQueenSide)) != 0;
}

[[gnu::noinline]] void WritePendingText(uint16_t p) {
    const Move m = CopyMove(gameMoves[p]);
    const uint8_t mark = PendingOf(m);
    PendingText t;
    if (mark == PendingMark)
        t = pendingText[p];
    else  // the text of a move that does not castle reads neither side
        t = PendingText{static_cast<PieceCode>(mark & ~PendingMark), sideToMove, engineSide};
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
    gameMoves[p] = WithPending(m, 0);
}

// Records a move the search plays at ply p whose text stays pending.
inline void RecordPending(const Move& move, uint16_t p, PieceCode mover, Colour d) {
    if (TextDependsOnSides(move) || mover == Empty || (mover & PendingMark) != 0) {
        pendingText[p] = PendingText{mover, d, engineSide};
        gameMoves[p] = WithPending(move, PendingMark);
    } else {
        gameMoves[p] = WithPending(move, static_cast<uint8_t>(PendingMark | mover));
    }
}

}  // namespace

namespace {

// The terms every move's key ends with (the last en-passant file goes, the side to move
// changes), then the new position's table slot is asked for and the key recorded.
[[gnu::always_inline]] inline void FinishKey(HashKey key, std::size_t p, std::size_t n) {
    const Square lastEp = epSquare[p];
    if (lastEp != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(lastEp)]);
    XorKey(key, movedHash);
    if (keyPrefetch.base != nullptr) keyPrefetch.Fetch(key.key0);
    keyHistory[n] = key;
}

// Every move: castling, en passant, promotion, and a code without a kind bit on the way (whose
// error messages come in this order). The search's common moves take the short way below.
template <bool WriteText>
[[gnu::noinline]] void PlayAnyMove(const Move& played) {
    // The move, the side and the ply in locals: every byte stored below (board, rights, counts)
    // could otherwise alias them and force them to be read again.
    const Move move = CopyMove(played);
    const Colour d = sideToMove;
    const Colour o = d == White ? Black : White;
    const uint16_t p = gamePly;
    const uint16_t n = static_cast<uint16_t>(p + 1);
    const Square from = move.from;
    const Square to = move.to;
    const uint8_t flags = move.flags;

    // 1. Record. Playing the move already recorded at this ply again keeps its text, which was
    //    formatted when it was first played (the engine's side may have changed since).
    lastToSquare = to;
    plyToSquare[n] = to;
    madeBy[n] = ByAnyMove;
    if (gameMovesCount > p && SameMove(gameMoves[p], move)) {
        if (WriteText && PendingOf(gameMoves[p]) != 0) WritePendingText(p);
        gamePly = n;
    } else {
        if constexpr (WriteText) {
            FormatMove(move, gameMoveText[p]);
            gameMoves[p] = WithPending(move, 0);
        } else {
            RecordPending(move, p, board[from], d);
        }
        gamePly = n;
        gameMovesCount = n;
    }

    // 2. The new key first, from the board as it still stands, so that the table slot of the
    //    new position can be on its way while the pieces move. Steps 3 to 12 below follow the
    //    order of the figures; the key's part of each is done here.
    const PieceCode mover = board[from];
    HashKey key = keyHistory[p];
    const HashKey* moverKeys = KeysOf(mover, d);
    XorKey(key, moverKeys[from]);
    XorKey(key, moverKeys[to]);
    uint8_t rights = castlingRights[p];
    uint8_t lost = static_cast<uint8_t>(cornerRights.bySquare[from] | cornerRights.bySquare[to]);
    if (mover & King)
        lost |= d == White ? WhiteKingSide | WhiteQueenSide : BlackKingSide | BlackQueenSide;
    lost &= rights;
    if (lost != 0) {
        XorKey(key, LostRightsKey(lost));
        rights = static_cast<uint8_t>(rights & ~lost);
    }
    if (flags & EnPassant)
        XorKey(key, pawnHashTable[o][pawnPushes[o][to][0]]);
    else if (flags & Capture)
        XorKey(key, KeysOf(board[to], o)[to]);
    if (flags & (CastleKingSide | CastleQueenSide)) {
        Square home, castled;
        CastlingRookSquares(move, d, &home, &castled);
        XorKey(key, rookHashTable[d][home]);
        XorKey(key, rookHashTable[d][castled]);
    }
    if (flags & Promotion) {
        XorKey(key, KeysOf(move.promotion, d)[to]);
        XorKey(key, pawnHashTable[d][to]);
    }
    if (flags & DoublePush) XorKey(key, enPassantHashTable[FileOf(from)]);
    FinishKey(key, p, n);
    castlingRights[n] = rights;

    // A pawn move or capture can never be repeated past.
    lastIrreversible[n] = ((mover & Pawn) || move.captured != 0) ? n : lastIrreversible[p];

    // 3. and 4. The mover leaves `from` for `to`.
    const int16_t* moverEval = EvalTableOf(mover, d);
    int ownPlacement = placementSum[d] + moverEval[to] - moverEval[from];

    // 5. and 6. (rights and key above) A king move, castling included, moves the king square.
    if (mover & King) kingSquare[d] = to;

    // 7. The victim; its figures come from the board, not from the move record.
    if (flags & (EnPassant | Capture)) {
        if (flags & EnPassant) {
            const Square v = pawnPushes[o][to][0];
            materialSum[o] -= pieceValue[board[v]];
            RemoveFromList(o, v);
            board[v] = Empty;
            AddPlacement(o, -pawnEvalTable[o][v]);
        } else {
            const PieceCode victim = board[to];
            materialSum[o] -= pieceValue[victim];
            RemoveFromList(o, to);
            AddPlacement(o, -(EvalTableOf(victim, o)[to] + CaptureMark));
        }
    }

    if (flags & (CastleKingSide | CastleQueenSide | Promotion)) {
        // 8. The castling rook.
        if (flags & (CastleKingSide | CastleQueenSide)) {
            Square home, castled;
            CastlingRookSquares(move, d, &home, &castled);
            ShiftPiece(d, home, castled);
            ownPlacement += rookEvalTable[d][castled] - rookEvalTable[d][home] + CastleCredit;
        }

        // 9. Promotion: steps 3 and 4 placed a pawn on `to`; swap it for the new piece.
        if (flags & Promotion) {
            const PieceCode q = move.promotion;
            materialSum[d] += pieceValue[q] - pieceValue[mover];
            ClearBit(mover, from);
            PlaceBit(q, from);
            board[from] = q;
            pieceList[d][pieceIndex[from]].piece = q;
            ownPlacement += EvalTableOf(q, d)[to] - pawnEvalTable[d][to];
        }
    }

    // 10. Move the piece (over the victim of an ordinary capture).
    ShiftPiece(d, from, to);

    // 11. The en-passant square (its key above).
    epSquare[n] = (flags & DoublePush) ? pawnPushes[d][from][0] : NoEpSquare;

    // 12.
    placementSum[d] = static_cast<int16_t>(ownPlacement);
    sideToMove = o;
}

[[gnu::noinline]] void UnmakeAnyMove() {
    const Move m = CopyMove(gameMoves[gamePly - 1]);
    const Colour o = sideToMove;
    const Colour c = o == White ? Black : White;
    const Square from = m.from;
    const Square to = m.to;
    const uint8_t flags = m.flags;

    // 1.
    const uint16_t p = static_cast<uint16_t>(gamePly - 1);
    gamePly = p;
    lastToSquare = p > 0 ? gameMoves[p - 1].to : 0;
    sideToMove = c;

    // 2. The piece goes back.
    ShiftPiece(c, to, from);
    PieceCode mover = board[from];
    if (mover & King) kingSquare[c] = from;
    int ownPlacement = placementSum[c];

    if (flags & (Promotion | CastleKingSide | CastleQueenSide)) {
        // 3. A promoted piece becomes the pawn again.
        if (flags & Promotion) {
            const PieceCode g = mover;
            const PieceCode pawn = static_cast<PieceCode>(Pawn | c);
            materialSum[c] += pieceValue[pawn] - pieceValue[g];
            ClearBit(g, from);
            PlaceBit(pawn, from);
            board[from] = pawn;
            pieceList[c][pieceIndex[from]].piece = pawn;
            ownPlacement += pawnEvalTable[c][to] - EvalTableOf(g, c)[to];
            mover = pawn;
        }

        // 4. The castling rook goes home.
        if (flags & (CastleKingSide | CastleQueenSide)) {
            Square home, castled;
            CastlingRookSquares(m, c, &home, &castled);
            ShiftPiece(c, castled, home);
            ownPlacement += rookEvalTable[c][home] - rookEvalTable[c][castled] - CastleCredit;
        }
    }

    // 5. The victim returns at the end of its list.
    if (flags & Capture) {
        const bool enPassant = (flags & EnPassant) != 0;
        const Square v = enPassant ? pawnPushes[o][to][0] : to;
        const PieceCode cp = m.captured;
        materialSum[o] += pieceValue[cp];
        const uint8_t last = pieceCount[o];
        pieceIndex[v] = last;
        pieceList[o][last] = PieceEntry{v, cp};
        PlaceBit(cp, v);
        pieceCount[o] = static_cast<uint8_t>(last + 1);
        board[v] = cp;
        if (enPassant)
            AddPlacement(o, pawnEvalTable[o][v]);
        else
            AddPlacement(o, EvalTableOf(cp, o)[v] + CaptureMark);
    }

    // 6. The mover's placement (the pawn again after a promotion).
    const int16_t* moverEval = EvalTableOf(mover, c);
    placementSum[c] = static_cast<int16_t>(ownPlacement + moverEval[from] - moverEval[to]);
}

constexpr PieceCode KindBits = Pawn | Knight | Bishop | Rook | Queen | King;

// The codes of the board's pieces: a kind bit (so rows in codeRows) and no OffBoard bit (so the
// code fits the record's pending byte beside PendingMark).
inline bool IsPieceCode(PieceCode p) {
    return static_cast<uint8_t>(p - Pawn) < static_cast<uint8_t>(OffBoard - Pawn);
}

// The search's common moves, one body for each of their flags (0, DoublePush, Capture): the steps
// of PlayAnyMove<false> with what the flags rule out left away. The caller has checked the mover
// with IsPieceCode and, for a capture, that the victim has a kind bit and is move.captured.
template <uint8_t Flags>
[[gnu::noinline]] void PlayPlainMove(const Move move, const PieceCode mover, const PieceCode victim) {
    constexpr bool capture = (Flags & Capture) != 0;
    constexpr bool doublePush = (Flags & DoublePush) != 0;
    // Indexes as full-width words: the narrow types would be widened again at every use.
    const std::size_t from = move.from;
    const std::size_t to = move.to;
    const std::size_t d = sideToMove;
    const std::size_t p = gamePly;
    const std::size_t n = p + 1;
    const CodeRows* const moverRows = &codeRows.byCode[mover];
    const HashKey* const moverKeys = moverRows->keys;
    const int16_t* const moverEval = moverRows->eval;
    uint64_t* const moverBits = &BitsOf(*moverRows);

    // 1. Record.
    lastToSquare = static_cast<Square>(to);
    plyToSquare[n] = static_cast<Square>(to);
    madeBy[n] = capture ? ByCapture : ByQuietMove;
    if (!(gameMovesCount > p && SameMove(gameMoves[p], move))) {
        gameMoves[p] = WithPending(move, static_cast<uint8_t>(PendingMark | mover));
        gameMovesCount = static_cast<uint16_t>(n);
    }
    gamePly = static_cast<uint16_t>(n);

    // 2. The key.
    HashKey key = keyHistory[p];
    XorKey(key, moverKeys[from]);
    XorKey(key, moverKeys[to]);
    uint8_t rights = castlingRights[p];
    const uint8_t lost = static_cast<uint8_t>((rightsLost.from[from] | rightsLost.to[to]) & rights);
    if (lost != 0) [[unlikely]] {
        XorKey(key, LostRightsKey(lost));
        rights = static_cast<uint8_t>(rights & ~lost);
    }
    if constexpr (capture) XorKey(key, codeRows.byCode[victim].keys[to]);
    if constexpr (doublePush) XorKey(key, enPassantHashTable[FileOf(from)]);
    FinishKey(key, p, n);
    castlingRights[n] = rights;
    if constexpr (capture) {
        lastIrreversible[n] = static_cast<uint16_t>(n);
    } else {
        const uint16_t carried = lastIrreversible[p];
        lastIrreversible[n] =
            ((mover & Pawn) || move.captured != 0) ? static_cast<uint16_t>(n) : carried;
    }

    // 3. to 6.
    memcpy(&placementBefore[n], placementSum.All(), sizeof placementBefore[n]);
    const int ownPlacement = placementSum[d] + moverEval[to] - moverEval[from];
    if (mover & King) kingSquare[d] = to;

    // 7. The victim leaves its list: the last entry fills the hole.
    if constexpr (capture) {
        const std::size_t o = d ^ 1;
        const CodeRows& victimRows = codeRows.byCode[victim];
        materialSum[o] -= pieceValue[victim];
        const uint8_t i = pieceIndex[to];
        BitsOf(victimRows) &= ~piecebits::masks.bit[to];
        pieceBits[o][piecebits::AllSlot] &= ~piecebits::masks.bit[to];
        const uint8_t last = static_cast<uint8_t>(pieceCount[o] - 1);
        pieceList[o][i] = pieceList[o][last];
        pieceIndex[pieceList[o][i].square] = i;
        pieceCount[o] = last;
        AddPlacement(o, -(victimRows.eval[to] + CaptureMark));
    }

    // 10. and 11.
    const uint8_t i = pieceIndex[from];
    const uint64_t fromTo = piecebits::masks.bit[from] | piecebits::masks.bit[to];
    *moverBits ^= fromTo;
    pieceBits[d][piecebits::AllSlot] ^= fromTo;
    pieceList[d][i].square = static_cast<Square>(to);
    pieceIndex[to] = i;
    pieceIndex[from] = 0;
    board[to] = mover;
    board[from] = Empty;
    epSquare[n] = doublePush ? pawnPushes[d][from][0] : NoEpSquare;

    // 12.
    placementSum[d] = static_cast<int16_t>(ownPlacement);
    sideToMove = static_cast<Colour>(d ^ 1);
}

// UnmakeAnyMove for a move one of the short ways made (a quiet move, a double push, which leaves
// nothing else to take back, or an ordinary capture).
template <bool Capturing>
[[gnu::noinline]] void UnmakeShortMove(const std::size_t p) {
    const Move m = CopyMove(gameMoves[p]);
    // Indexes as full-width words, as in PlayPlainMove.
    const std::size_t from = m.from;
    const std::size_t to = m.to;
    const std::size_t o = sideToMove;
    const std::size_t c = o ^ 1;
    const PieceCode mover = board[to];

    // 1.
    gamePly = static_cast<uint16_t>(p);
    lastToSquare = plyToSquare[p];
    sideToMove = static_cast<Colour>(c);

    // 2. The piece goes back.
    const uint8_t i = pieceIndex[to];
    const uint64_t fromTo = piecebits::masks.bit[to] | piecebits::masks.bit[from];
    BitsOf(codeRows.byCode[mover]) ^= fromTo;
    pieceBits[c][piecebits::AllSlot] ^= fromTo;
    pieceList[c][i].square = static_cast<Square>(from);
    pieceIndex[from] = i;
    board[from] = mover;
    if (mover & King) kingSquare[c] = static_cast<Square>(from);

    // 5. The victim returns at the end of its list.
    if constexpr (Capturing) {
        const PieceCode cp = m.captured;
        materialSum[o] += pieceValue[cp];
        const uint8_t last = pieceCount[o];
        pieceIndex[to] = last;
        pieceList[o][last] = PieceEntry{static_cast<Square>(to), cp};
        BitsOf(codeRows.byCode[cp]) |= piecebits::masks.bit[to];
        pieceBits[o][piecebits::AllSlot] |= piecebits::masks.bit[to];
        pieceCount[o] = static_cast<uint8_t>(last + 1);
        board[to] = cp;
    } else {
        pieceIndex[to] = 0;
        board[to] = Empty;
    }

    // 6. (and the victim's side's sum)
    memcpy(placementSum.All(), &placementBefore[p + 1], sizeof placementBefore[p + 1]);
}

}  // namespace

namespace {

// FirstKeyWordAfter for every move.
[[gnu::noinline]] uint32_t FirstKeyWordAfterAnyMove(const Move& move) {
    const Colour d = sideToMove;
    const Colour o = d == White ? Black : White;
    const uint16_t p = gamePly;
    const Square from = move.from;
    const Square to = move.to;
    const uint8_t flags = move.flags;
    const PieceCode mover = board[from];
    const HashKey* moverKeys = KeysOf(mover, d);
    uint32_t key0 = keyHistory[p].key0 ^ moverKeys[from].key0 ^ moverKeys[to].key0 ^
                    movedHash.key0;
    uint8_t lost = static_cast<uint8_t>(cornerRights.bySquare[from] | cornerRights.bySquare[to]);
    if (mover & King)
        lost |= d == White ? WhiteKingSide | WhiteQueenSide : BlackKingSide | BlackQueenSide;
    lost &= castlingRights[p];
    if (lost != 0) key0 ^= LostRightsKey(lost).key0;
    if (flags & EnPassant)
        key0 ^= pawnHashTable[o][pawnPushes[o][to][0]].key0;
    else if (flags & Capture)
        key0 ^= KeysOf(board[to], o)[to].key0;
    if (flags & (CastleKingSide | CastleQueenSide)) {
        Square home, castled;
        CastlingRookSquares(move, d, &home, &castled);
        key0 ^= rookHashTable[d][home].key0 ^ rookHashTable[d][castled].key0;
    }
    if (flags & Promotion) key0 ^= KeysOf(move.promotion, d)[to].key0 ^ pawnHashTable[d][to].key0;
    if (flags & DoublePush) key0 ^= enPassantHashTable[FileOf(from)].key0;
    const Square lastEp = epSquare[p];
    if (lastEp != NoEpSquare) key0 ^= enPassantHashTable[FileOf(lastEp)].key0;
    return key0;
}

}  // namespace

namespace {

// The moves whose key the short way below computes: those MakeMoveWithoutText gives a short body
// (their key does not depend on the move's captured field).
inline bool KeyTakesShortWay(uint8_t flags, PieceCode mover, PieceCode target) {
    return IsPieceCode(mover) &&
           (flags == 0 || flags == DoublePush || (flags == Capture && (target & KindBits)));
}

inline uint32_t ShortKeyWordAfter(const Move& move, PieceCode mover, PieceCode target) {
    const uint8_t flags = move.flags;
    const uint16_t p = gamePly;
    const Square from = move.from;
    const Square to = move.to;
    const HashKey* moverKeys = codeRows.byCode[mover].keys;
    uint32_t key0 =
        keyHistory[p].key0 ^ moverKeys[from].key0 ^ moverKeys[to].key0 ^ movedHash.key0;
    const uint8_t lost =
        static_cast<uint8_t>((rightsLost.from[from] | rightsLost.to[to]) & castlingRights[p]);
    if (lost != 0) [[unlikely]]
        key0 ^= LostRightsKey(lost).key0;
    if (flags == Capture) key0 ^= codeRows.byCode[target].keys[to].key0;
    if (flags == DoublePush) key0 ^= enPassantHashTable[FileOf(from)].key0;
    const Square lastEp = epSquare[p];
    if (lastEp != NoEpSquare) key0 ^= enPassantHashTable[FileOf(lastEp)].key0;
    return key0;
}

inline void PrefetchSlotOf(uint32_t key0) {
    keyPrefetch.Fetch(key0);
}

// PrefetchSlotAfter for the other moves, in a body of its own, so that the short way keeps
// nothing across a call.
[[gnu::noinline]] void PrefetchSlotAfterAnyMove(const Move& move) {
    PrefetchSlotOf(FirstKeyWordAfterAnyMove(move));
}

}  // namespace

uint32_t FirstKeyWordAfter(const Move& move) {
    // The first word of the key MakeMove computes, the same terms in the same way; the moves the
    // short ways make take the same shorter way here.
    const PieceCode mover = board[move.from];
    const PieceCode target = board[move.to];
    if (KeyTakesShortWay(move.flags, mover, target)) return ShortKeyWordAfter(move, mover, target);
    return FirstKeyWordAfterAnyMove(move);
}

void PrefetchSlotAfter(const Move& move) {
    if (keyPrefetch.base == nullptr) return;
    const PieceCode mover = board[move.from];
    const PieceCode target = board[move.to];
    if (KeyTakesShortWay(move.flags, mover, target))
        PrefetchSlotOf(ShortKeyWordAfter(move, mover, target));
    else
        PrefetchSlotAfterAnyMove(move);
}

void MakeMove(const Move& move) { PlayAnyMove<true>(move); }

void MakeMoveWithoutText(const Move& played) {
    const Move move = CopyMove(played);
    const PieceCode mover = board[move.from];
    const PieceCode victim = board[move.to];
    if (IsPieceCode(mover)) [[likely]] {
        if (move.flags == Capture) {
            if ((victim & KindBits) && move.captured == victim)
                return PlayPlainMove<Capture>(move, mover, victim);
        } else if (move.flags == 0) {
            return PlayPlainMove<0>(move, mover, victim);
        } else if (move.flags == DoublePush) {
            return PlayPlainMove<DoublePush>(move, mover, victim);
        }
    }
    PlayAnyMove<false>(played);
}

void UnmakeMove() {
    const uint16_t p = static_cast<uint16_t>(gamePly - 1);
    switch (madeBy[gamePly]) {
    case ByCapture:
        return UnmakeShortMove<true>(p);
    case ByQuietMove:
        return UnmakeShortMove<false>(p);
    default:
        return UnmakeAnyMove();
    }
}
