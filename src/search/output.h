// search/output.h — what the search says while and after it thinks: the thinking lines the GUI
// shows (depth, score, time, nodes, principal variation), the console progress text, the
// iteration line and the statistics block. Only the root driver calls these.
#pragma once

#include <cstdint>

#include "tables/lines.h"

enum ThinkingKind : uint8_t {
    ResultLine,   // the best score so far and the line of rootLines[0]
    FailHighLine, // a fixed marker: the move beat the window, a re-search follows
    FailLowLine,  // a fixed marker: the first move fell below the window, a re-search follows
};

// The score column: " Mate%02d " / "-Mate%02d " with the moves to mate for mate scores,
// otherwise "%9d ".
void PrintScoreField(int16_t score);

// The moves of a line, six 8-column cells per row (continuation rows indented by 21 blanks),
// the last row padded to six cells, then the number of moves. An empty line prints nothing.
void PrintLine(const PathMove* line);

// One thinking line: depth (displayDepth), score part, centiseconds since searchStartTime,
// nodes, the line. The caller decides whether thinking is shown.
void PrintThinkingLine(ThinkingKind kind, int16_t score, const PathMove* line);

// "%s (%2d/%2d)\r": the root move about to be searched, its number from 1, the move count.
void PrintProgress(const char* text, int number, int count);

// Forgets the last iteration line's time (no iteration line printed yet in this search).
void ResetIterationTiming();
// The line after each finished iteration, with the seconds since searchStartTime; the node
// rate of the statistics is taken from the time it shows.
void PrintIterationLine();

// The statistics after a search that returns a move: nodes and rate; table fill, reads, hits and
// writes (with the illegal table moves when there were any); generation averages.
void PrintNodeStatistics();
void PrintTableStatistics();
void PrintGenerationStatistics();
