/*
 * Formats search results as fixed-width text on standard output, reading the search's global
 * counters and clock rather than keeping its own. A thinking line is assembled left to right from
 * depth, score, time and nodes, with the principal variation last. The one piece of state kept
 * here is the time of the last iteration line: it is reset before a search, set as each iteration
 * line is printed, and later divides the node count to give the rate.
 */
#include "search/output.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/time_control.h"
#include "tables/transposition.h"

namespace {

// Milliseconds shown by the last iteration line of this search; negative before the first.
int64_t lastIterationMs = -1;

constexpr int CellsPerRow = 6;

// Nearest integer with ties to even, the default rounding of the floating-point unit.
long RoundToNearest(double value) {
    // lrint follows the current rounding mode, so under the default one 12.5 gives 12 and 13.5
    // gives 14.
    return std::lrint(value);
}

} // namespace

void PrintScoreField(int16_t score) {
    if (score >= MateThreshold) {
        // Plies become moves, rounded up for the winning side: 9999 gives 1 and 9997 gives 2.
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
        // leaves no blank row.
        if (count != 0 && count % CellsPerRow == 0) printf("\n%21s", "");
        // The width pads but never cuts, so a text longer than eight characters would shift the
        // columns after it.
        printf("%-8s", node->text);
        ++count;
    }
    // Pad the last row so the move count always stands in the same column.
    for (int i = (CellsPerRow - count % CellsPerRow) % CellsPerRow; i > 0; --i)
        printf("        ");
    printf("%d", count);
}

void PrintThinkingLine(ThinkingKind kind, int16_t score, const PathMove* line) {
    const int64_t elapsedMs = ThinkingMilliseconds();
    printf("%2d", static_cast<int>(displayDepth));
    switch (kind) {
    case ResultLine:
        PrintScoreField(score);
        break;
    case FailHighLine:
        printf(" Mate%02d ", -2999);
        break;
    case FailLowLine:
        printf("-Mate%02d ", -3000);
        break;
    }
    printf(" %d ", static_cast<int>(RoundToNearest(static_cast<double>(elapsedMs) / 10.0)));
    printf(" %lu ", static_cast<unsigned long>(nodes));
    PrintLine(line);
    printf("\n");
}

void PrintProgress(const char* text, int number, int count) {
    // The carriage return without a newline lets the next output overwrite this text.
    printf("%s (%2d/%2d)\r", text, number, count);
}

void ResetIterationTiming() {
    lastIterationMs = -1;
}

void PrintIterationLine() {
    lastIterationMs = ThinkingMilliseconds();
    printf("====================[ %.2f ]====================\n",
           static_cast<double>(lastIterationMs) / 1000.0);
}

void PrintNodeStatistics() {
    // A search that ran no iteration, or one too fast for the clock, has no measurable rate.
    unsigned long rate = 0;
    if (nodes != 0 && lastIterationMs > 0) {
        // Multiplying by 1000 turns nodes per millisecond into nodes per second: 50000 nodes in
        // 250 ms show as 200000.
        rate = static_cast<unsigned long>(RoundToNearest(static_cast<double>(nodes) * 1000.0 /
                                                         static_cast<double>(lastIterationMs)));
    }
    printf("%lu nodes (int:%lu, leaf:%lu, quies:%lu), %lu n/s\n", static_cast<unsigned long>(nodes),
           static_cast<unsigned long>(intNodes), static_cast<unsigned long>(leafNodes),
           static_cast<unsigned long>(quiesNodes), rate);
}

void PrintTableStatistics() {
    const uint32_t filled = CountFilledEntries();
    const double entries = std::ldexp(1.0, tableSettings.nrTtBits + 1); // both levels
    const double filledPercent = static_cast<double>(filled) * 100.0 / entries;
    const double hitPercent =
        ttProbes != 0 ? static_cast<double>(ttHits) * 100.0 / static_cast<double>(ttProbes) : 0.0;
    printf("%lu filled (%5.2f%%), %lu reads, %lu hits (%5.2f%%) %lu writes\n",
           static_cast<unsigned long>(filled), filledPercent, static_cast<unsigned long>(ttProbes),
           static_cast<unsigned long>(ttHits), hitPercent, static_cast<unsigned long>(ttStores));
    if (illegalTableMoves != 0)
        printf("ERROR: %d illegal moves\n", static_cast<int>(illegalTableMoves));
}

void PrintGenerationStatistics() {
    // Without any generation the average is shown as 0, avoiding a division of zero by zero.
    const double average = timesGenerated != 0 ? static_cast<double>(movesGenerated) /
                                                     static_cast<double>(timesGenerated)
                                               : 0.0;
    printf("%lu moves in %lu times (%5.2f)\n", static_cast<unsigned long>(movesGenerated),
           static_cast<unsigned long>(timesGenerated), average);
}
