// position/perft.cpp — perft walks over GenerateMoves, MakeMove and UnmakeMove; the last ply is
// counted by CountMoves, the same generator with a tally for its output.
#include "position/perft.h"

#include <cstdio>

#include "board/attacks.h"
#include "position/consistency.h"
#include "board/movegen.h"
#include "position/make_move.h"

// Counts move-tree leaves by recursion on one shared position, so each made move is taken back
// before its sibling is tried. Perft only counts, and at depth 1 may tally moves unplayed.
// CheckedPerft runs Walk, which plays down to depth 0 and stops at the first fault.
uint64_t Perft(int depth, bool full) {
    if (depth <= 0) return 1;
    if (depth == 1 && !full) return static_cast<uint64_t>(CountMoves());
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    if (count == 0) return 0;
    uint64_t nodes = 0;
    for (int i = 0; i < count; i++) {
        MakeMoveWithoutText(list[i]);  // nothing here reads the game record's texts
        nodes += Perft(depth - 1, full);
        UnmakeMove();
    }
    FreeMoveList(list);
    return nodes;
}

namespace {

std::string MoveName(const Move& m) {
    char text[16];
    // Files count from 1, so file 5 gives 'a' + 5 - 1 = 'e'.
    snprintf(text, sizeof text, "%c%d%c%d", 'a' + FileOf(m.from) - 1, RankOf(m.from),
             'a' + FileOf(m.to) - 1, RankOf(m.to));
    return text;
}

bool Walk(int depth, uint64_t* nodes, std::string* why) {
    if (!PositionIsConsistent(why)) return false;
    if (depth <= 0) {
        (*nodes)++;
        return true;
    }
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    bool ok = true;
    for (int i = 0; i < count && ok; i++) {
        PositionSnapshot before;
        TakeSnapshot(&before);
        // Saved before MakeMove passes the turn; afterwards sideToMove is the opponent, the
        // possible attacker.
        const Colour mover = sideToMove;
        MakeMove(list[i]);
        if (IsAttacked(kingSquare[mover], sideToMove)) {
            ok = false;
            *why = "the move leaves its own king in check";
        } else {
            ok = Walk(depth - 1, nodes, why);
        }
        // Runs after a fault too, so the position unwinds at every level.
        UnmakeMove();
        if (ok && !SnapshotMatches(before, why)) {
            ok = false;
            *why = "takeback differs: " + *why;
        }
        // Each level prepends its move while unwinding, so the path reads from the root down.
        if (!ok) *why = MoveName(list[i]) + " " + *why;
    }
    if (count != 0) FreeMoveList(list);
    return ok;
}

}  // namespace

bool CheckedPerft(int depth, uint64_t* nodes, std::string* why) {
    *nodes = 0;
    // Walk writes its fault unconditionally; this local lets callers pass a null why.
    std::string fault;
    const bool ok = Walk(depth, nodes, &fault);
    if (!ok && why != nullptr) *why = fault;
    return ok;
}
