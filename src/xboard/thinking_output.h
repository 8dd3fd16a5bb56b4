// xboard/thinking_output.h — the xboard front end's texts for what a search reports: the thinking
// lines the GUI shows (depth, score, time, nodes, principal variation), the console progress
// text, the iteration line, the table fill, the no-move report and the statistics block.
#pragma once

#include <cstdint>

#include "search/report.h"
#include "tables/lines.h"

// The score column: " Mate%02d " / "-Mate%02d " with the moves to mate for mate scores,
// otherwise "%9d ".
void PrintScoreField(int16_t score);

// The moves of a line, six 8-column cells per row (continuation rows indented by 21 blanks),
// the last row padded to six cells, then the number of moves. An empty line prints nothing.
void PrintLine(const PathMove* line);

// The protocol's form of a line: each move in coordinates ("e2e4", "e1g1", "e7e8q") after one
// blank, nothing else; an empty line prints nothing.
void PrintCoordinateLine(const PathMove* line);

// A score as the protocol's thinking lines give it: mate in N moves is 100000 + N, mated in N
// moves -100000 - N, other scores as they are.
int32_t XboardScore(int16_t score);

// One thinking line: the depth column, score part, centiseconds, nodes, the line. Before
// "xboard" the console's columns (mate scores as " Mate03 ", the re-search markers as fixed
// texts, the depth column stopping at 14, the line in cells); after it the protocol's integers
// and the line in coordinates.
void PrintThinkingLine(const ThinkingReport& report);

// "%s (%2d/%2d)\r": the root move about to be searched, its number from 1, the move count.
void PrintProgress(const char* text, int number, int count);

// The line after each finished iteration, with the seconds since the thinking clock started.
void PrintIterationLine(int64_t elapsedMs);

// The statistics after a search that returns a move: nodes and rate (from the last iteration
// line's time); table fill, reads, hits and writes (with the illegal table moves when there were
// any); generation averages.
void PrintNodeStatistics(const SearchStatistics& statistics);
void PrintTableStatistics(const SearchStatistics& statistics);
void PrintGenerationStatistics(const SearchStatistics& statistics);

// The report the xboard front end (and the developer tools) install: the texts above on
// standard output.
SearchReport& XboardReport();
