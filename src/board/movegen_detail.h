// board/movegen_detail.h — small pieces shared by the generators and the legal-move test:
// appending to the work area, pin tests and the en-passant rank test. Not for other subsystems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/attacks.h"
#include "board/board.h"
#include "board/move_tables.h"

inline Colour Opponent(Colour c) { return c == White ? Black : White; }

// A piece pinned along `pin` may still move along that line in either sense.
inline bool PinAllows(Square s, int step) {
    const int pin = pinDirection[s];
    return pin == 0 || pin == step || pin == -step;
}

// A pawn push stays on the file, so only a file pin (or none) allows it.
inline bool PushAllowed(Square s) {
    const int pin = pinDirection[s];
    return pin == 0 || pin == 16 || pin == -16;
}

// The rank from which colour c's pawns promote with their next step.
inline bool OnSeventhRank(Square s, Colour c) { return RankOf(s) == (c == White ? 7 : 2); }

inline void AppendMove(Move* area, uint8_t* count, Square from, Square to, PieceCode captured,
                       PieceCode promotion, uint8_t flags) {
    Move& m = area[*count];
    m.from = from;
    m.to = to;
    m.captured = captured;
    m.promotion = promotion;
    m.flags = flags;
    (*count)++;
}

// The four promotions of one pawn move, queen first and then the under-promotions in the order
// knight, rook, bishop.
inline void AppendPromotions(Move* area, uint8_t* count, Square from, Square to,
                             PieceCode captured, uint8_t flags) {
    const Colour c = sideToMove;
    AppendMove(area, count, from, to, captured, static_cast<PieceCode>(Queen | c), flags);
    AppendMove(area, count, from, to, captured, static_cast<PieceCode>(Knight | c), flags);
    AppendMove(area, count, from, to, captured, static_cast<PieceCode>(Rook | c), flags);
    AppendMove(area, count, from, to, captured, static_cast<PieceCode>(Bishop | c), flags);
}

// The generators' inner loops write through a cursor into the work area: a count kept behind a
// pointer would be reloaded after every byte written (byte stores may alias it).
// The five fields go out as one 8-byte word (the padding byte as 0) rather than five stores.
inline Move* Put(Move* out, Square from, Square to, PieceCode captured, PieceCode promotion,
                 uint8_t flags) {
    static_assert(sizeof(Move) == 8 && offsetof(Move, to) == 2 && offsetof(Move, captured) == 4 &&
                  offsetof(Move, promotion) == 5 && offsetof(Move, flags) == 6);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    const uint64_t word = uint64_t{from} | uint64_t{to} << 16 | uint64_t{captured} << 32 |
                          uint64_t{promotion} << 40 | uint64_t{flags} << 48;
    memcpy(static_cast<void*>(out), &word, sizeof word);
    return out + 1;
}

inline Move* PutPromotions(Move* out, Square from, Square to, PieceCode captured, uint8_t flags,
                           Colour c) {
    out = Put(out, from, to, captured, static_cast<PieceCode>(Queen | c), flags);
    out = Put(out, from, to, captured, static_cast<PieceCode>(Knight | c), flags);
    out = Put(out, from, to, captured, static_cast<PieceCode>(Rook | c), flags);
    return Put(out, from, to, captured, static_cast<PieceCode>(Bishop | c), flags);
}

// Put without a branch on whether the move is there: the move is written anyway and the cursor
// moves past it only when `take` (the work area always has a slot to spare).
inline Move* PutIf(Move* out, bool take, Square from, Square to, PieceCode captured,
                   uint8_t flags) {
    Put(out, from, to, captured, 0, flags);
    return out + take;
}

// The other output of the same generators: a tally that counts the moves and writes none (the
// last ply of perft wants only the number). A generator written over `Out` takes either. A tally
// has no order, so out of check it counts whole sets of moves at once and hands only the pinned
// pieces, en passant and castling to the list's own code (CountMoves).
struct MoveTally {
    int n;
};

inline MoveTally Put(MoveTally out, Square, Square, PieceCode, PieceCode, uint8_t) {
    return {out.n + 1};
}

inline MoveTally PutIf(MoveTally out, bool take, Square, Square, PieceCode, uint8_t) {
    return {out.n + take};
}

inline MoveTally PutPromotions(MoveTally out, Square, Square, PieceCode, uint8_t, Colour) {
    return {out.n + 4};
}

// The first occupied cell from s outwards along step (a piece or the border).
inline Square FirstOccupied(Square s, int step) {
    int t = s + step;
    while (board[t] == Empty) t += step;
    return static_cast<Square>(t);
}

// One ray of a slider: with Quiet every empty square is a quiet move; then a capture when the
// first piece on the ray is an enemy's. Inlined with a constant step, the walk is unrolled.
template <bool Quiet, class Out>
inline Out RayMoves(Square s, int step, Out out, Colour o) {
    int t = s + step;
    while (board[t] == Empty) {
        if constexpr (Quiet) out = Put(out, s, static_cast<Square>(t), 0, 0, 0);
        t += step;
    }
    const PieceCode p = board[t];
    return IsPieceOf(p, o) ? Put(out, s, static_cast<Square>(t), p, 0, Capture) : out;
}

// A slider's moves along the rays its pin allows, in the table's order (diagonal steps 17, 15,
// -15, -17; straight 16, -16, 1, -1). An unpinned slider, nearly every one, walks its four rays
// with the steps fixed at compile time.
template <bool Straight, bool Quiet, class Out>
inline Out SliderMoves(Square s, Out out, Colour o) {
    const int pin = pinDirection[s];
    if (pin == 0) {
        if constexpr (Straight) {
            out = RayMoves<Quiet>(s, 16, out, o);
            out = RayMoves<Quiet>(s, -16, out, o);
            out = RayMoves<Quiet>(s, 1, out, o);
            return RayMoves<Quiet>(s, -1, out, o);
        }
        out = RayMoves<Quiet>(s, 17, out, o);
        out = RayMoves<Quiet>(s, 15, out, o);
        out = RayMoves<Quiet>(s, -15, out, o);
        return RayMoves<Quiet>(s, -17, out, o);
    }
    for (int i = 0; i < 4; i++) {
        const int step = rayDirections[Straight ? 4 + i : i];
        if (pin == step || pin == -step) out = RayMoves<Quiet>(s, step, out, o);
    }
    return out;
}

// Cursor forms of the sub-generators below, shared by the two generators.
Move* PawnMoves(Square s, Move* out);
Move* PawnCaptures(Square s, Move* out);
Move* KingMoves(Square k, Move* out);
Move* CheckerCaptures(const Checker& checker, Move* out);
Move* Blocks(Square t, Move* out);
Move* Evasions(Move* out);

// En passant lifts two pawns off one rank, which can expose our king along it to a rook or
// queen. True when the capture by the pawn on s would do so. Only a king on the capturing
// pawn's rank can be exposed; both pawns are always put back.
bool EnPassantExposesKing(Square s);

// One capture of a pawn of colour C along Step, for the generators' piece loops. The en-passant
// square is always empty, so it is tested only where no piece stands.
template <Colour C, int Step, class Out>
inline Out PawnCaptureOf(Square s, Out out, bool promoting, Square ep) {
    constexpr Colour O = C == White ? Black : White;
    const Square t = static_cast<Square>(s + Step);
    const PieceCode p = board[t];
    if (IsPieceOf(p, O)) {
        if (promoting) return PutPromotions(out, s, t, p, Promotion | Capture, C);
        return Put(out, s, t, p, 0, Capture);
    }
    if (t == ep && !EnPassantExposesKing(s))
        out = Put(out, s, t, static_cast<PieceCode>(Pawn | O), 0, EnPassant | Capture);
    return out;
}

// Fatal: legal play never gives more than two checkers.
[[noreturn]] void TooManyCheckers();

// The in-check part of GenerateMoves, shared with GenerateCaptures: captures of a single checker,
// blocks from the king outwards, then king moves; only king moves against a double check.
void GenerateEvasions(Move* area, uint8_t* count);

// Copies the work area into an exactly sized list; allocates nothing for an empty area.
void HandOverMoves(const Move* area, uint8_t count, Move** list);
