#include "xboard/thinking_output.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "board/move_text.h"
#include "eval/score.h"
#include "xboard/analyze.h"
#include "xboard/command_loop.h"
#include "xboard/ponder.h"
#include "xboard/search_input.h"

namespace {

constexpr int CellsPerRow = 6;

// Nearest integer with ties to even, the default rounding of the floating-point unit.
long RoundToNearest(double value) {
    // lrint follows the current rounding mode; under the default one 25 ms (2.5) prints as 2
    // centiseconds and 35 ms (3.5) as 4.
    return std::lrint(value);
}

class XboardSearchReport final : public SearchReport {
  public:
    void Thinking(const ThinkingReport& report) override {
        const PathMove* hint = PonderHint();
        if (hint == nullptr || report.line == nullptr) {
            PrintThinkingLine(report);
            return;
        }
        // A ponder search's line starts with the opponent's move it assumes.
        PathMove head = *hint;
        head.next = const_cast<PathMove*>(report.line);
        ThinkingReport withHint = report;
        withHint.line = &head;
        PrintThinkingLine(withHint);
    }
    void RootMoveStarted(const char* moveText, int number, int count) override {
        PrintProgress(moveText, number, count);
    }
    void IterationFinished(int64_t elapsedMs) override { PrintIterationLine(elapsedMs); }
    void TableFill(uint32_t filledEntries) override {
        printf("[%lu positions remaining in transposition table]\n",
               static_cast<unsigned long>(filledEntries));
    }
    void Note(SearchNote note) override {
        switch (note) {
        case RootPlyBeyondStamp: printf("Warning: startPly too big!\n"); break;
        case ShortestMateFound: printf("--> Shortest mate found, stop searching\n"); break;
        case BestValueLoses: printf("--> Best value loses, stop searching\n"); break;
        }
    }
    void NoMove(bool checkmated) override {
        if (checkmated) {
            printf("[Zorvani] Mate\n");
            // The GUI reads a result line as the engine's claim; the side to move has lost. In
            // analyze mode there is no game to claim a result in.
            if (!xboardMode) {
                printf("computer mates\n");
            } else if (!analyzeMode) {
                printf(sideToMove == White ? "0-1 {Black mates}\n" : "1-0 {White mates}\n");
            }
        } else {
            printf("[Zorvani] Stalemate\n");
            printf("game is a draw\n");
        }
    }
    void Finished(const SearchStatistics& statistics) override {
        PrintNodeStatistics(statistics);
        if (statistics.tableInUse) PrintTableStatistics(statistics);
        PrintGenerationStatistics(statistics);
    }
    bool PollInput() override { return PollXboardInput(); }
};

// Adds no data of its own and lives as long as the process, so the reference handed out below
// stays valid.
XboardSearchReport xboardSearchReport;

} // namespace

SearchReport& XboardReport() {
    return xboardSearchReport;
}

void PrintScoreField(int16_t score) {
    if (score >= MateThreshold) {
        // Plies are halved into moves: 9999 gives Mate01 and 9997 Mate02. On the losing side -9998
        // gives -Mate01, and -10000 gives -Mate00.
        printf(" Mate%02d ", (10001 - score) / 2);
    } else if (score <= -MateThreshold) {
        printf("-Mate%02d ", (score + 10000) / 2);
    } else {
        printf("%9d ", score);
    }
}

void PrintLine(const PathMove* line) {
    if (line == nullptr) return;
    int count = 0;
    for (const PathMove* node = line; node != nullptr; node = node->next) {
        // The break comes before the seventh move, not after the sixth, so a line of exactly six
        // moves leaves no empty row. With eight moves the second row holds two cells, four blank
        // cells follow, then the count 8.
        if (count != 0 && count % CellsPerRow == 0) printf("\n%21s", "");
        printf("%-8s", node->text);
        ++count;
    }
    // Pad the last row so the move count always stands in the same column.
    for (int i = (CellsPerRow - count % CellsPerRow) % CellsPerRow; i > 0; --i)
        printf("        ");
    printf("%d", count);
}

void PrintCoordinateLine(const PathMove* line) {
    // The moves alone, read off each node's move: the node's text may carry the horizon mark,
    // which is the console's business.
    for (const PathMove* node = line; node != nullptr; node = node->next) {
        char text[CoordinateMoveTextSize];
        FormatCoordinateMove(node->move, text);
        printf(" %s", text);
    }
}

int32_t XboardScore(int16_t score) {
    // Same halving as in PrintScoreField, so both forms agree on the distance: 9997 becomes 100002
    // and -9996 becomes -100002.
    if (score >= MateThreshold) return 100000 + (10001 - score) / 2;
    if (score <= -MateThreshold) return -100000 - (score + 10000) / 2;
    return score;
}

void PrintThinkingLine(const ThinkingReport& report) {
    if (xboardMode) {
        // The GUI's form: depth, score, centiseconds and nodes as plain integers, then the line
        // as moves a GUI can replay; a fail-high score is a lower bound, marked "!" at the end,
        // a fail-low one "?".
        printf("%2d%9d  %d  %llu", static_cast<int>(report.depth),
               static_cast<int>(XboardScore(report.score)),
               static_cast<int>(RoundToNearest(static_cast<double>(report.elapsedMs) / 10.0)),
               static_cast<unsigned long long>(report.nodes));
        PrintCoordinateLine(report.line);
        if (report.kind == FailHighLine) printf(" !");
        if (report.kind == FailLowLine) printf(" ?");
        printf("\n");
        return;
    }
    printf("%2d", static_cast<int>(report.displayDepth));
    switch (report.kind) {
    case ResultLine:
        PrintScoreField(report.score);
        break;
    case FailHighLine:
        printf(" Mate%02d ", -2999);
        break;
    case FailLowLine:
        printf("-Mate%02d ", -3000);
        break;
    }
    printf(" %d ",
           static_cast<int>(RoundToNearest(static_cast<double>(report.elapsedMs) / 10.0)));
    printf(" %llu ", static_cast<unsigned long long>(report.nodes));
    PrintLine(report.line);
    printf("\n");
}

void PrintProgress(const char* text, int number, int count) {
    // The carriage return without a newline lets the next text overwrite this one on a terminal.
    printf("%s (%2d/%2d)\r", text, number, count);
}

void PrintIterationLine(int64_t elapsedMs) {
    printf("====================[ %.2f ]====================\n",
           static_cast<double>(elapsedMs) / 1000.0);
}

void PrintNodeStatistics(const SearchStatistics& s) {
    // A search that ran no iteration, or one too fast for the clock, has no measurable rate.
    unsigned long long rate = 0;
    // Guards the division: 50000 nodes in 250 ms give 200000 n/s, while a time of zero leaves the
    // rate at 0. The product is formed in double, so a large node count cannot overflow it.
    if (s.nodes != 0 && s.lastIterationMs > 0) {
        rate = static_cast<unsigned long long>(std::llrint(static_cast<double>(s.nodes) * 1000.0 /
                                                         static_cast<double>(s.lastIterationMs)));
    }
    printf("%llu nodes (int:%llu, leaf:%llu, quies:%llu), %llu n/s\n",
           static_cast<unsigned long long>(s.nodes), static_cast<unsigned long long>(s.intNodes),
           static_cast<unsigned long long>(s.leafNodes),
           static_cast<unsigned long long>(s.quiesNodes), rate);
}

void PrintTableStatistics(const SearchStatistics& s) {
    const double entries = std::ldexp(1.0, s.tableBits + 1); // both levels
    const double filledPercent = static_cast<double>(s.filledEntries) * 100.0 / entries;
    const double hitPercent = s.tableProbes != 0 ? static_cast<double>(s.tableHits) * 100.0 /
                                                       static_cast<double>(s.tableProbes)
                                                 : 0.0;
    printf("%lu filled (%5.2f%%), %llu reads, %llu hits (%5.2f%%) %llu writes\n",
           static_cast<unsigned long>(s.filledEntries), filledPercent,
           static_cast<unsigned long long>(s.tableProbes),
           static_cast<unsigned long long>(s.tableHits), hitPercent,
           static_cast<unsigned long long>(s.tableStores));
    if (s.illegalTableMoves != 0) {
        // A GUI reads a line that begins "Error" or "Illegal move" as a refusal of what it sent
        // last; this one is the engine's own report.
        const int count = static_cast<int>(s.illegalTableMoves);
        if (xboardMode) {
            printf("[Zorvani] %d illegal moves from the table\n", count);
        } else {
            printf("ERROR: %d illegal moves\n", count);
        }
    }
}

void PrintGenerationStatistics(const SearchStatistics& s) {
    // Average moves per generation call, 900 moves in 30 calls giving 30.00; a search that
    // generated nothing reports 0 instead of dividing by zero.
    const double average = s.timesGenerated != 0 ? static_cast<double>(s.movesGenerated) /
                                                       static_cast<double>(s.timesGenerated)
                                                 : 0.0;
    printf("%llu moves in %llu times (%5.2f)\n",
           static_cast<unsigned long long>(s.movesGenerated),
           static_cast<unsigned long long>(s.timesGenerated), average);
}
