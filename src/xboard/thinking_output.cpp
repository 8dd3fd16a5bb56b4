#include "xboard/thinking_output.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "eval/score.h"
#include "xboard/search_input.h"

namespace {

constexpr int CellsPerRow = 6;

// Nearest integer with ties to even, the default rounding of the floating-point unit.
long RoundToNearest(double value) {
    return std::lrint(value);
}

class XboardSearchReport final : public SearchReport {
  public:
    void Thinking(const ThinkingReport& report) override { PrintThinkingLine(report); }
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
            printf("computer mates\n");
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

XboardSearchReport xboardSearchReport;

} // namespace

SearchReport& XboardReport() {
    return xboardSearchReport;
}

void PrintScoreField(int16_t score) {
    if (score >= MateThreshold) {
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
        if (count != 0 && count % CellsPerRow == 0) printf("\n%21s", "");
        printf("%-8s", node->text);
        ++count;
    }
    // Pad the last row so the move count always stands in the same column.
    for (int i = (CellsPerRow - count % CellsPerRow) % CellsPerRow; i > 0; --i)
        printf("        ");
    printf("%d", count);
}

void PrintThinkingLine(const ThinkingReport& report) {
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
    printf(" %lu ", static_cast<unsigned long>(report.nodes));
    PrintLine(report.line);
    printf("\n");
}

void PrintProgress(const char* text, int number, int count) {
    printf("%s (%2d/%2d)\r", text, number, count);
}

void PrintIterationLine(int64_t elapsedMs) {
    printf("====================[ %.2f ]====================\n",
           static_cast<double>(elapsedMs) / 1000.0);
}

void PrintNodeStatistics(const SearchStatistics& s) {
    // A search that ran no iteration, or one too fast for the clock, has no measurable rate.
    unsigned long rate = 0;
    if (s.nodes != 0 && s.lastIterationMs > 0) {
        rate = static_cast<unsigned long>(RoundToNearest(static_cast<double>(s.nodes) * 1000.0 /
                                                         static_cast<double>(s.lastIterationMs)));
    }
    printf("%lu nodes (int:%lu, leaf:%lu, quies:%lu), %lu n/s\n",
           static_cast<unsigned long>(s.nodes), static_cast<unsigned long>(s.intNodes),
           static_cast<unsigned long>(s.leafNodes), static_cast<unsigned long>(s.quiesNodes), rate);
}

void PrintTableStatistics(const SearchStatistics& s) {
    const double entries = std::ldexp(1.0, s.tableBits + 1); // both levels
    const double filledPercent = static_cast<double>(s.filledEntries) * 100.0 / entries;
    const double hitPercent = s.tableProbes != 0 ? static_cast<double>(s.tableHits) * 100.0 /
                                                       static_cast<double>(s.tableProbes)
                                                 : 0.0;
    printf("%lu filled (%5.2f%%), %lu reads, %lu hits (%5.2f%%) %lu writes\n",
           static_cast<unsigned long>(s.filledEntries), filledPercent,
           static_cast<unsigned long>(s.tableProbes), static_cast<unsigned long>(s.tableHits),
           hitPercent, static_cast<unsigned long>(s.tableStores));
    if (s.illegalTableMoves != 0)
        printf("ERROR: %d illegal moves\n", static_cast<int>(s.illegalTableMoves));
}

void PrintGenerationStatistics(const SearchStatistics& s) {
    const double average = s.timesGenerated != 0 ? static_cast<double>(s.movesGenerated) /
                                                       static_cast<double>(s.timesGenerated)
                                                 : 0.0;
    printf("%lu moves in %lu times (%5.2f)\n", static_cast<unsigned long>(s.movesGenerated),
           static_cast<unsigned long>(s.timesGenerated), average);
}
