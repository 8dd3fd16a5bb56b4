// The root driver: iterative deepening with an aspiration window of one pawn around the previous
// iteration's score for the first root move and null-window (principal-variation) probes for
// the others; a root move that beats the best score is searched again and moved to the front,
// so each iteration starts with the best move so far.
#include "search/driver.h"

#include <cstdint>

#include "board/move_text.h"
#include "board/attacks.h"
#include "board/board.h"
#include "board/movegen.h"
#include "eval/eval_tables.h"
#include "platform/console.h"
#include "position/make_move.h"
#include "search/ordering.h"
#include "search/report.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/time_control.h"
#include "tables/lines.h"
#include "tables/transposition.h"

uint8_t showThinking = 1;
uint8_t showProgress = 0;
uint8_t moveNowRequested = 0;

thread_local constinit Move* rootMoves = nullptr;
thread_local constinit uint8_t rootMoveCount = 0;
thread_local constinit PathMove* rootLines[MoveListCapacity] = {};
thread_local constinit int32_t displayDepth = 0;
double searchStartTime = 0.0;
thread_local constinit int32_t searchIteration = 0;
thread_local constinit int32_t searchRootMove = 0;
Move expectedReply = {};
thread_local constinit uint32_t pollCountdown = 0;
thread_local constinit uint32_t captureCountdown = 0;
uint32_t searchNodeLimit = 0;

namespace {

constexpr int8_t DeepestIteration = 30;
int8_t iterationCap = DeepestIteration;

int16_t Negate(int16_t score) {
    return static_cast<int16_t>(-score);
}

// Milliseconds of the last iteration this search reported; negative before the first.
thread_local constinit int64_t lastIterationMs = -1;

// Full-width nodes between two poll points. In the bench a poll comes every 3,200 nodes or so,
// about once a millisecond: soon enough for "?" and for a hard limit. Measured on the bench:
// the countdown and the polls add 0.07 % instructions (callgrind), and each poll's system call
// for the input takes about a microsecond, 0.1 % of the time. A quarter of the interval would
// cost 0.4 %, four times it would leave a move-now request waiting 4 ms.
constexpr uint32_t PollInterval = 1024;
// Capture-search nodes between its own looks: rarer than the full-width poll points, which serve
// every ordinary search, yet about every few milliseconds inside an exploding capture tree.
constexpr uint32_t CaptureSearchPollInterval = 16384;
uint32_t pollInterval = PollInterval;
uint32_t captureSearchPollInterval = CaptureSearchPollInterval;
uint64_t nodeCeiling = 0;

// The stop came from a poll point, in the middle of an iteration, rather than from a mate that
// ends the search or a move-now request before it.
thread_local constinit bool interrupted = false;

// The root move filter and the number of lines (driver.h), set between searches.
Move filterMoves[MoveListCapacity] = {};
int filterCount = 0;
bool filterSet = false;
int multiPvLines = 1;

// While several lines are searched, the lines of each root search stay quiet: the iteration's
// lines are reported together once it has ended.
thread_local constinit bool linesReportedTogether = false;

void ShowThinking(ThinkingKind kind, int16_t score, const PathMove* line, int32_t depth) {
    if (linesReportedTogether) return;
    Report().Thinking(
        ThinkingReport{kind, depth, displayDepth, score, ThinkingMilliseconds(), SearchedNodes(),
                       line});
}

// Thinking lines of the first root move carry the iteration depth; the column stops at 14.
void ShowFirstMoveLine(ThinkingKind kind, int16_t score, const PathMove* line,
                       int8_t iterationDepth) {
    if (!showThinking) return;
    if (iterationDepth >= 1 && iterationDepth <= 14) displayDepth = iterationDepth;
    ShowThinking(kind, score, line, iterationDepth);
}

void ShowLaterMoveLine(ThinkingKind kind, int16_t score, const PathMove* line,
                       int8_t iterationDepth) {
    if (showThinking) ShowThinking(kind, score, line, iterationDepth);
}

void SetStartPly() {
    startPly = gamePly;
    // Mate distances are measured from the true root ply; the table's age stamp is what
    // stays within 8 bits.
    if (gamePly > 255) Report().Note(RootPlyBeyondStamp);
}

// The root position has no legal move: the game is over, by mate or stalemate.
void ReportNoMove(Move* move) {
    Report().NoMove(IsAttacked(kingSquare[sideToMove], static_cast<Colour>(!sideToMove)));
    engineSide = Black;
    *move = Move{};
}

// Depth limit 0: the quiescence score of the root position, no move.
void EvaluateOnly(Move* move) {
    SetStartPly();
    BuildEvalTables();
    const int16_t score = Quiescence(-ScoreInfinity, ScoreInfinity, &rootLines[0], -2, 0, 0, 0);
    if (showThinking) ShowThinking(ResultLine, score, rootLines[0], 0);
    FreePathMoves(rootLines[0]);
    rootLines[0] = nullptr;
    *move = Move{};
}

// The root table move goes first when it is one of the root moves. Finding it in the list is
// itself the legality test: a move from a colliding position is simply not there.
void PutTableMoveFirst() {
    TableResult table{};
    if (!ProbeTable(&table)) return;
    const Move stored = DecodeTableMove(table.packedMove);
    const PieceCode onFrom = board[stored.from];
    const PieceCode onTo = board[stored.to];
    bool fits = onFrom != Empty && onFrom != OffBoard && (onFrom & White) == sideToMove;
    if (stored.captured != 0) {
        const bool enemyOnTo = onTo != Empty && onTo != OffBoard && (onTo & White) != sideToMove;
        fits = fits && (enemyOnTo || (onTo == Empty && (stored.flags & EnPassant) != 0));
    } else {
        fits = fits && onTo == Empty;
    }
    if (!fits) {
        char text[8];
        FormatMove(stored, text);
        ConsolePrintf("[Zorvani] Illegal move %s\n", text);
        ++illegalTableMoves;
        return;
    }
    if (!tableSettings.ttMove) return;
    for (int i = 0; i < rootMoveCount; ++i) {
        if (!SameMove(rootMoves[i], stored)) continue;
        const Move found = rootMoves[i];
        for (int j = i; j > 0; --j)
            rootMoves[j] = rootMoves[j - 1];
        rootMoves[0] = found;
        return;
    }
}

// Moves root move i (and its line) to place `first`; the moves between shift up by one.
void MoveToFront(int i, int first) {
    const Move move = rootMoves[i];
    PathMove* line = rootLines[i];
    for (int j = i; j > first; --j) {
        rootMoves[j] = rootMoves[j - 1];
        rootLines[j] = rootLines[j - 1];
    }
    rootMoves[first] = move;
    rootLines[first] = line;
}

// One iteration over the root moves from `first` on (0 but for the later lines of several); the
// best of them ends up at `first`. The stop flag or a shortest mate ends it early (the iteration
// line and the history bonus still follow). The first move's window is the aspiration window
// around *score once an iteration of this search has ended (`aspiration`).
void SearchRootMoves(int8_t iterationDepth, bool aspiration, int16_t* score, int first) {
    const int8_t childDepth = static_cast<int8_t>(iterationDepth - 1);
    for (int i = first; i < rootMoveCount; ++i) {
        searchRootMove = i;
        if (showProgress) Report().RootMoveStarted(rootLines[i]->text, i + 1, rootMoveCount);
        MakeSearchMove(rootMoves[i]);
        if (i == first) {
            // Aspiration window: one pawn either side of the previous iteration's score.
            int16_t alpha = -ScoreInfinity;
            int16_t beta = ScoreInfinity;
            if (aspiration) {
                const int16_t pawn = static_cast<int16_t>(pieceValue[White | Pawn]);
                alpha = static_cast<int16_t>(*score - pawn);
                beta = static_cast<int16_t>(*score + pawn);
            }
            PathMove** line = &rootLines[first]->next;
            const int16_t value = Negate(AlphaBeta(childDepth, Negate(beta), Negate(alpha), line));
            if (stopFlag) {
                if (!aspiration) *score = 0;
            } else if (value >= beta) {
                ShowFirstMoveLine(FailHighLine, value, rootLines[first], iterationDepth);
                *score = Negate(AlphaBeta(childDepth, -ScoreInfinity, Negate(value), line));
                // Stopped in the re-search: the bound is what is known.
                if (stopFlag) *score = value;
            } else if (value <= alpha) {
                ShowFirstMoveLine(FailLowLine, value, rootLines[first], iterationDepth);
                *score = Negate(AlphaBeta(childDepth, Negate(value), ScoreInfinity, line));
                if (stopFlag) *score = value;
            } else {
                *score = value;
            }
            // A line stopped half-way is no result of this iteration; a stop before the first
            // iteration's first move has finished still shows its line, as it always has.
            if (!(interrupted && iterationDepth > 1)) {
                ShowFirstMoveLine(ResultLine, *score, rootLines[first], iterationDepth);
            }
        } else {
            const int16_t best = *score;
            PathMove** line = &rootLines[i]->next;
            const int16_t value =
                Negate(AlphaBeta(childDepth, static_cast<int16_t>(-best - 1), Negate(best), line));
            if (value > best && !stopFlag) {
                ShowLaterMoveLine(FailHighLine, value, rootLines[i], iterationDepth);
                *score = Negate(AlphaBeta(childDepth, -ScoreInfinity, Negate(value), line));
                // The move beat the best one even if its re-search was stopped: it is played,
                // with its bound as the score.
                if (stopFlag) *score = value;
                MoveToFront(i, first);
                if (!stopFlag) {
                    ShowLaterMoveLine(ResultLine, *score, rootLines[first], iterationDepth);
                }
            }
        }
        UnmakeMove();
        if (stopFlag) return;
        if (!linesReportedTogether && *score == MateScore - iterationDepth) {
            // No shorter mate can exist: every shorter one was searched in earlier iterations.
            Report().Note(ShortestMateFound);
            stopFlag = 1;
            return;
        }
    }
}

// The scores of the lines of several, by place, from one iteration to the next.
int16_t lineScores[MoveListCapacity] = {};

// One iteration with several lines: line k is the best of the root moves from place k on, found
// by an ordinary root search over them, so the lines come out best first. A line whose search was
// stopped is no result of this iteration; the lines finished before it are reported, in score
// order (a later line can beat an earlier one by the search's instability).
void SearchSeveralLines(int8_t iterationDepth, bool aspiration, int16_t* score, int lines) {
    int finished = 0;
    linesReportedTogether = true;
    for (int k = 0; k < lines && !stopFlag; ++k) {
        SearchRootMoves(iterationDepth, aspiration, &lineScores[k], k);
        if (!stopFlag) finished = k + 1;
    }
    linesReportedTogether = false;
    for (int k = 1; k < finished; ++k) {
        for (int j = k; j > 0 && lineScores[j] > lineScores[j - 1]; --j) {
            const int16_t score0 = lineScores[j];
            lineScores[j] = lineScores[j - 1];
            lineScores[j - 1] = score0;
            const Move move = rootMoves[j];
            rootMoves[j] = rootMoves[j - 1];
            rootMoves[j - 1] = move;
            PathMove* line = rootLines[j];
            rootLines[j] = rootLines[j - 1];
            rootLines[j - 1] = line;
        }
    }
    // An iteration stopped in its first line leaves the best move where the last one put it.
    if (finished > 0 || !aspiration) *score = lineScores[0];
    if (showThinking) {
        for (int k = 0; k < finished; ++k) {
            Report().Thinking(ThinkingReport{ResultLine, iterationDepth, displayDepth,
                                             lineScores[k], ThinkingMilliseconds(),
                                             SearchedNodes(), rootLines[k], k + 1});
        }
    }
    if (!stopFlag && lineScores[0] == MateScore - iterationDepth) {
        Report().Note(ShortestMateFound);
        stopFlag = 1;
    }
}

// Keeps the root moves that the filter names, in their order; all of them when it names none.
void FilterRootMoves() {
    if (!filterSet) return;
    int kept = 0;
    for (int i = 0; i < rootMoveCount; ++i) {
        for (int j = 0; j < filterCount; ++j) {
            if (SameMove(rootMoves[i], filterMoves[j])) {
                rootMoves[kept++] = rootMoves[i];
                break;
            }
        }
    }
    if (kept > 0) rootMoveCount = static_cast<uint8_t>(kept);
}

// Near a node limit the polls come closer together. The countdown counts full-width nodes only,
// while the quiescence nodes below them count too, a handful to hundreds for each in tactical
// positions: the next countdown is half the nodes left, divided by the nodes that each
// full-width node has cost since the last poll, and at most twice the last interval. The last
// polls come at every full-width node, so a search stops within the capture tree under way
// when it reaches the limit.
thread_local constinit uint64_t nodesAtLastPoll = 0;
thread_local constinit uint32_t lastCountdown = 0;

void ShortenCountdownForNodeLimit() {
    if (searchNodeLimit == 0 || nodes >= searchNodeLimit) return;
    // Nothing is measured before the first poll: it comes at the first full-width node.
    uint32_t next = 1;
    if (lastCountdown != 0) {
        uint32_t perPoint = static_cast<uint32_t>((nodes - nodesAtLastPoll) / lastCountdown);
        if (perPoint == 0) perPoint = 1;
        next = static_cast<uint32_t>((searchNodeLimit - nodes) / (2 * perPoint));
        // A short measurement can miss the wide capture trees: the interval at most doubles.
        if (next > 2 * lastCountdown) next = 2 * lastCountdown;
        if (next == 0) next = 1;
    }
    if (next < pollCountdown) pollCountdown = next;
    nodesAtLastPoll = nodes;
    lastCountdown = pollCountdown;
}

} // namespace

void CapIterations(int8_t deepest) {
    iterationCap = deepest < DeepestIteration ? deepest : DeepestIteration;
}

void SetPollInterval(uint32_t fullWidthNodes, uint32_t captureSearchNodes) {
    pollInterval = fullWidthNodes != 0 ? fullWidthNodes : PollInterval;
    captureSearchPollInterval =
        captureSearchNodes != 0 ? captureSearchNodes : CaptureSearchPollInterval;
}

void CapSearchNodes(uint64_t ceiling) {
    nodeCeiling = ceiling;
}

void SetRootMoveFilter(const Move* moves, int count) {
    filterCount = count < 0 ? 0 : count > MoveListCapacity ? MoveListCapacity : count;
    for (int i = 0; i < filterCount; ++i)
        filterMoves[i] = moves[i];
    filterSet = true;
}

void ClearRootMoveFilter() {
    filterSet = false;
    filterCount = 0;
}

void SetMultiPv(int lines) {
    multiPvLines = lines < 1 ? 1 : lines > MoveListCapacity ? MoveListCapacity : lines;
}

int MultiPv() {
    return multiPvLines;
}

void ResetSearchFlags() {
    showThinking = 1;
    showProgress = 0;
    moveNowRequested = 0;
    searchNodeLimit = 0;
    searchIteration = 0;
    searchRootMove = 0;
    pollInterval = PollInterval;
    captureSearchPollInterval = CaptureSearchPollInterval;
    nodeCeiling = 0;
    rootMoves = nullptr;
    rootMoveCount = 0;
    for (PathMove*& slot : rootLines) slot = nullptr;
    displayDepth = 0;
    searchStartTime = 0.0;
    iterationCap = DeepestIteration;
    SetSearchThreads(1);
    expectedReply = Move{};
    ClearRootMoveFilter();
    multiPvLines = 1;
    linesReportedTogether = false;
}

namespace {

// The stop test both poll points share: the node limit, the hard limit, then the input. True when
// it has stopped the search (or a stop was already under way).
bool StopAtPollPoint() {
    if (stopFlag) return true;
    // A helper of the parallel search stops when the main thread says so, and only then.
    if (IsSearchHelper()) {
        if (!HelperMustStop()) return false;
        stopFlag = 1;
        interrupted = true;
        return true;
    }
    const bool nodesSpent = (searchNodeLimit != 0 && SearchedNodes() >= searchNodeLimit) ||
                            (nodeCeiling != 0 && SearchedNodes() >= nodeCeiling);
    if (nodesSpent || HardLimitReached() || Report().PollInput()) {
        stopFlag = 1;
        interrupted = true;
        return true;
    }
    return false;
}

} // namespace

void PollSearch() {
    pollCountdown = pollInterval;
    if (!StopAtPollPoint()) ShortenCountdownForNodeLimit();
}

void PollCaptureSearch() {
    captureCountdown = captureSearchPollInterval;
    StopAtPollPoint();
}

namespace {

// Steps 12 to 15 of a search, in whichever thread runs it: the root moves in their order, the
// table move first, one line per root move headed by the move itself. False when the root
// position has no legal move.
bool SetUpRootMoves() {
    // 12. Root moves.
    rootMoves = nullptr;
    rootMoveCount = 0;
    GenerateMoves(&rootMoves, &rootMoveCount);
    if (rootMoveCount == 0) return false;
    FilterRootMoves();
    // 13., 14.
    SortMoves(rootMoves, rootMoveCount);
    if (tableSettings.transpo) PutTableMoveFirst();
    // 15.
    for (int i = 0; i < rootMoveCount; ++i) {
        rootLines[i] = NewPathMove();
        WritePathMove(rootLines[i], rootMoves[i]);
    }
    return true;
}

// 16. The iterations from firstDepth to maxDepth (firstDepth <= maxDepth), until one is stopped;
// returns the depth after the last iteration searched.
int8_t Iterate(int8_t firstDepth, int8_t maxDepth, int16_t* score) {
    // Several lines are the main thread's; a helper searches as for one.
    const int lines = IsSearchHelper()              ? 1
                      : multiPvLines < rootMoveCount ? multiPvLines
                                                     : rootMoveCount;
    int8_t iterationDepth = firstDepth;
    for (;;) {
        ++intNodes;
        ++nodes;
        // The main thread keeps the time; a helper runs until it is told to stop.
        if (!IsSearchHelper() && DeadlineReached()) {
            stopFlag = 1;
            break;
        }
        searchIteration = iterationDepth;
        if (lines > 1) {
            SearchSeveralLines(iterationDepth, iterationDepth > firstDepth, score, lines);
        } else {
            SearchRootMoves(iterationDepth, iterationDepth > firstDepth, score, 0);
        }
        lastIterationMs = ThinkingMilliseconds();
        Report().IterationFinished(lastIterationMs);
        if ((rootMoves[0].flags & Capture) == 0) {
            RaiseHistory(sideToMove, rootMoves[0], iterationDepth);
        }
        if (*score <= -MateThreshold) {
            Report().Note(BestValueLoses);
            ++iterationDepth;
            break;
        }
        if (stopFlag) {
            ++iterationDepth;
            break;
        }
        ++iterationDepth;
        if (iterationDepth > maxDepth) break;
    }
    return iterationDepth;
}

void ReleaseRootMoves() {
    FreeMoveList(rootMoves);
    rootMoves = nullptr;
    for (int i = 0; i < rootMoveCount; ++i) {
        FreePathMoves(rootLines[i]);
        rootLines[i] = nullptr;
    }
}

// Every count a search starts from.
void ClearSearchCounts() {
    movesGenerated = 0;
    timesGenerated = 0;
    interrupted = false;
    pollCountdown = pollInterval;
    captureCountdown = captureSearchPollInterval;
    lastCountdown = 0;
    searchIteration = 0;
    searchRootMove = 0;
    for (PathMove*& slot : rootLines)
        slot = nullptr;
    nodes = 0;
    intNodes = 0;
    leafNodes = 0;
    quiesNodes = 0;
    ttProbes = 0;
    ttHits = 0;
    ttStores = 0;
    illegalTableMoves = 0;
}

}  // namespace

void SearchAsHelper(int helper, int8_t depthLimit) {
    // The position is the main thread's root (set up, evaluation tables built): the rest of the
    // main thread's preparation, in this thread's own state.
    ClearSearchCounts();
    stopFlag = 0;
    lastIterationMs = -1;
    ClearHistory();
    if (!SetUpRootMoves()) return;
    // Odd helpers start one iteration deeper than the main thread, even ones with it; each then
    // goes its own way, as the table entries of the others come in.
    const int8_t firstDepth = static_cast<int8_t>(1 + helper % 2);
    int16_t score = 0;
    if (firstDepth <= depthLimit) Iterate(firstDepth, depthLimit, &score);
    ReleaseRootMoves();
}

void FindBestMove(int8_t limit, Move* move, int16_t* score) {
    // 1. Deadline.
    StartDeadline();
    // 2. A move-now request stops this search after its first root move, and only this one.
    ForgetHelperNodes();
    movesGenerated = 0;
    timesGenerated = 0;
    stopFlag = moveNowRequested ? 1 : 0;
    moveNowRequested = 0;
    expectedReply = Move{};
    interrupted = false;
    nodes = 0;
    pollCountdown = pollInterval;
    captureCountdown = captureSearchPollInterval;
    lastCountdown = 0;
    ShortenCountdownForNodeLimit();
    searchIteration = 0;
    searchRootMove = 0;
    // 3. Zero point of the thinking output.
    StartThinkingClock();
    lastIterationMs = -1;
    // 4. During the search the root side is the engine's side; the move texts need it for
    // castling.
    engineSide = sideToMove;
    // 5.
    for (PathMove*& slot : rootLines)
        slot = nullptr;
    nodes = 0;
    intNodes = 0;
    leafNodes = 0;
    quiesNodes = 0;
    ttProbes = 0;
    ttHits = 0;
    ttStores = 0;
    illegalTableMoves = 0;

    // 6.
    if (limit == 0) {
        EvaluateOnly(move);
        return;
    }
    // 7.-11.
    const int8_t maxDepth = limit < iterationCap ? limit : iterationCap;
    SetStartPly();
    if (tableSettings.transpo) {
        Report().TableFill(CountFilledEntries());
    }
    ClearHistory();
    BuildEvalTables();

    // 12.-15.
    if (!SetUpRootMoves()) {
        ReportNoMove(move);
        return;
    }
    // The helpers of the parallel search take the root from here.
    const HelpersStopper stopper;
    if (maxDepth >= 1) StartHelpers(maxDepth);

    // 16. Iterations.
    int8_t iterationDepth = 1;
    if (maxDepth >= 1) iterationDepth = Iterate(1, maxDepth, score);

    // End of the search.
    const HelperTotals helpers = StopHelpers();
    *move = rootMoves[0];
    expectedReply = rootLines[0]->next != nullptr ? rootLines[0]->next->move : Move{};
    ReleaseRootMoves();
    SearchStatistics statistics{};
    statistics.nodes = nodes + helpers.nodes;
    statistics.intNodes = intNodes + helpers.intNodes;
    statistics.leafNodes = leafNodes + helpers.leafNodes;
    statistics.quiesNodes = quiesNodes + helpers.quiesNodes;
    statistics.lastIterationMs = lastIterationMs;
    if (tableSettings.transpo) {
        // An iteration stopped half-way has no exact value at its depth.
        if (!interrupted) StoreTable(iterationDepth - 1, BoundExact, *score, *move);
        statistics.tableInUse = true;
        statistics.filledEntries = CountFilledEntries();
        statistics.tableBits = tableSettings.nrTtBits;
        statistics.tableProbes = ttProbes + helpers.tableProbes;
        statistics.tableHits = ttHits + helpers.tableHits;
        statistics.tableStores = ttStores + helpers.tableStores;
        statistics.illegalTableMoves = illegalTableMoves + helpers.illegalTableMoves;
    }
    statistics.movesGenerated = movesGenerated + helpers.movesGenerated;
    statistics.timesGenerated = timesGenerated + helpers.timesGenerated;
    Report().Finished(statistics);
}
