// Below the horizon: the side to move may stand pat on the static score or try its captures
// (every evasion when in check), so that the full-width search never scores a position in the
// middle of an exchange.
#include <cstdint>

#include "board/board.h"
#include "board/movegen.h"
#include "eval/eval_tables.h"
#include "position/make_move.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/short_picks.h"
#include "tables/lines.h"
#include "tables/transposition.h"

namespace {

int16_t Negate(int16_t score) {
    return static_cast<int16_t>(-score);
}

void FreeLine(PathMove** line) {
    FreePathMoves(*line);
    *line = nullptr;
}

// A quiescence node that returns without searching a move is a leaf.
int16_t LeafReturn(int16_t score, PathMove** line) {
    ++leafNodes;
    ++nodes;
    FreeLine(line);
    return score;
}

} // namespace

namespace {

// LeafEvaluation with the legal-move test already run (its answer in noMove).
[[gnu::always_inline]] inline int16_t LeafScore(uint8_t noMove, int8_t ttDepth, int16_t ttValue,
                                                uint8_t ttBound) {
    // 1. Probe unless the full-width node above has done it for us.
    if (ttDepth == -2) {
        TableResult table;  // filled in full by a hit
        if (tableSettings.transpo && ProbeTable(&table)) {
            ttDepth = table.depth;
            ttValue = table.value;
            ttBound = table.bound;
        } else {
            ttDepth = -1;
        }
    }

    // 2. Mate or stalemate, as the legal-move test found.
    if (noMove) {
        if (checkCount != 0) {
            return static_cast<int16_t>(static_cast<int>(gamePly) - static_cast<int>(startPly) -
                                        MateScore);
        }
        return 0;
    }

    // 3. In check the side to move cannot claim the static score: it must find an evasion.
    if (checkCount != 0) return -ScoreInfinity;

    // 4. Static score: material and placement, side to move minus opponent, in 16 bits.
    const Colour us = sideToMove;
    const Colour them = static_cast<Colour>(!us);
    const uint32_t sum = static_cast<uint32_t>(placementSum[us]) + materialSum[us] -
                         materialSum[them] - static_cast<uint32_t>(placementSum[them]);
    const int16_t score = static_cast<int16_t>(static_cast<uint16_t>(sum));

    // 5. A stored result bounds the static score from its side, whatever its depth.
    if (tableSettings.ttValue && ttDepth != -1) {
        if (ttBound == BoundExact) return ttValue;
        if (ttBound == BoundUpper) return ttValue < score ? ttValue : score;
        if (ttBound == BoundLower) return ttValue > score ? ttValue : score;
    }
    return score;
}

}  // namespace

int16_t LeafEvaluation(int8_t ttDepth, int16_t ttValue, uint8_t ttBound, uint32_t ttSubtree) {
    (void)ttSubtree;
    // The legal-move test first: it also refreshes the pin and check record that the capture
    // generator relies on for this position. It reads nothing the probe writes, and running it
    // before the probe gives the table entry MakeSearchMove asked for the time to arrive.
    return LeafScore(NoLegalMove(), ttDepth, ttValue, ttBound);
}

namespace {

int16_t SearchCaptures(int16_t standPat, int16_t alpha, int16_t beta, PathMove** line);

// A quiescence node below another one. Most of them end on the stand-pat cut-off, so that test
// is made here, inline in the node above, and only a node that goes on to its captures costs a
// call.
[[gnu::always_inline]] inline int16_t QuiescenceBelow(int16_t alpha, int16_t beta,
                                                      PathMove** line) {
    // 1. Stand pat.
    const int16_t standPat = LeafScore(NoLegalMove(), -2, 0, 0);
    // 2. Stand-pat cut-off.
    if (standPat >= beta) return LeafReturn(standPat, line);
    return SearchCaptures(standPat, alpha, beta, line);
}

}  // namespace

int16_t Quiescence(int16_t alpha, int16_t beta, PathMove** line, int8_t ttDepth, int16_t ttValue,
                   uint8_t ttBound, uint32_t ttSubtree) {
    (void)ttSubtree;
    return TestedQuiescence(NoLegalMove(), alpha, beta, line, ttDepth, ttValue, ttBound);
}

int16_t TestedQuiescence(uint8_t noMove, int16_t alpha, int16_t beta, PathMove** line,
                         int8_t ttDepth, int16_t ttValue, uint8_t ttBound) {
    // 1. Stand pat.
    const int16_t standPat = LeafScore(noMove, ttDepth, ttValue, ttBound);
    // 2. Stand-pat cut-off.
    if (standPat >= beta) return LeafReturn(standPat, line);
    return SearchCaptures(standPat, alpha, beta, line);
}

namespace {

int16_t SearchCaptures(int16_t standPat, int16_t alpha, int16_t beta, PathMove** line) {
    // 3. Chains of checking evasions have no natural end here; at the end of the per-ply arrays
    // the node stands pat rather than make another move.
    if (standPat > alpha) alpha = standPat;
    if (gamePly >= PlyCapacity - 1) return LeafReturn(standPat, line);
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateCaptures(&list, &count);

    // 4. Nothing to try.
    if (count == 0) return LeafReturn(standPat, line);

    // 5. A node with moves to search.
    ++intNodes;
    ++quiesNodes;
    ++nodes;
    if (--captureCountdown == 0) PollCaptureSearch();
    int16_t best = standPat;

    // 6. Refutation move: kept at the head only while it beats standing pat.
    Move refutationMove{};
    bool haveRefutation = false;
    if (tableSettings.ref && *line != nullptr) {
        // Rare enough for the ordinary call.
        refutationMove = (*line)->move;
        haveRefutation = true;
        MakeSearchMove(refutationMove);
        const int16_t score =
            Negate(Quiescence(Negate(beta), Negate(alpha), &(*line)->next, -2, 0, 0, 0));
        UnmakeMove();
        // Stopped: the caller throws this node's result away, so leave at once.
        if (stopFlag) {
            FreeMoveList(list);
            return score;
        }
        if (score > standPat) {
            best = score;
            if (score >= beta) {
                FreeMoveList(list);
                return score;
            }
            if (score > alpha) alpha = score;
        } else {
            FreeLine(line);
        }
    } else {
        FreeLine(line);
    }

    // 7. Every move with the full window; a strictly better one replaces the whole line. True
    // when the node ends here (a cut-off, or the stop flag); either way the node returns best.
    const auto tryMove = [&](const Move& candidate) __attribute__((always_inline)) {
        if (haveRefutation && SameMove(candidate, refutationMove)) return false;
        PathMove* temporary = nullptr;
        MakeSearchMove(candidate);
        const int16_t score = Negate(QuiescenceBelow(Negate(beta), Negate(alpha), &temporary));
        UnmakeMove();
        if (stopFlag) {
            FreePathMoves(temporary);
            return true;
        }
        if (score <= best) {
            FreePathMoves(temporary);
            return false;
        }
        best = score;
        // The old line's head carries the new move: one node fewer to free and take again.
        PathMove* head = *line;
        if (head == nullptr) {
            head = NewPathMove();
            *line = head;
        } else {
            FreePathMoves(head->next);
        }
        WritePathMove(head, candidate);
        head->next = temporary;
        if (score >= beta) return true;
        if (score > alpha) alpha = score;
        return false;
    };

    // 8. Best first, as in the full-width search's heap; a short list in the same order
    // without one. The next pick's table slot comes in while this move's subtree is searched.
    const bool shortList = count <= 4;
    uint8_t order[4] = {0, 0, 0, 0};
    if (shortList) ShortPickOrder(list, count, order);
    // Quiescence never raises a history counter, so the keys hold them from the start.
    NodeHeap heap(list, shortList ? 1 : count, false);
    for (int last = count - 1; last >= 0; --last) {
        Move candidate;
        if (shortList) {
            const int pick = count - 1 - last;
            candidate = list[order[pick]];
            if (last > 0) PrefetchSlotAfter(list[order[pick + 1]]);
        } else {
            if (last > 0) heap.SiftTop(static_cast<uint8_t>(last));
            candidate = heap.Top();
            if (const Move* next = heap.NextTop(static_cast<uint8_t>(last)))
                PrefetchSlotAfter(*next);
        }
        if (tryMove(candidate)) break;
        if (!shortList && last > 0) heap.DropTop(static_cast<uint8_t>(last));
    }

    // 9.
    FreeMoveList(list);
    return best;
}

}  // namespace
