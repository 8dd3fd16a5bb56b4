// uci/uci_report.h — the UCI front end's texts for what the engine reports: "info" lines for the
// search's thinking and its end, "info string" lines for the core's own texts, and the input that
// the search polls for while it runs (stop, isready, quit, debug).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "search/report.h"

// "debug on": the core's notes and settings reach the GUI as info strings too.
extern bool uciDebug;

// Index of the first word that is a UCI command, or words.size(): the protocol skips unknown
// words in front of a command ("joho debug on" turns debug on).
size_t FindCommandWord(const std::vector<std::string>& words);

// Prepares the report for one search of a "go". An unbounded search (infinite, pondering, or
// without any limit) ends when the input does: nobody could stop it any more. A ponder search
// also ends at "ponderhit".
void StartUciSearch(bool unbounded, bool ponder = false);
// Whether the running search has been told to stop.
bool UciStopSeen();
// Whether the ponder search has been told that the move it pondered on was played.
bool UciPonderHitSeen();
enum LineDuringSearch : uint8_t {
    StopLine,    // "stop", or "ponderhit" while pondering: the search ends
    HandledLine, // answered at once ("isready", "debug") or ignored
    LaterLine,   // a command for after the search: the caller keeps the line
};
// Acts on a line read while a search runs or waits for "stop": "stop", "ponderhit", "isready",
// "quit" (which ends the process) and "debug" cannot wait; the rest is for the loop after the
// search.
LineDuringSearch HandleLineDuringSearch(const char* line);

// The final line after a search that returns a move: nodes, time, rate and table fill.
void PrintFinalInfo(const SearchStatistics& statistics, int64_t elapsedMs);

// The report the UCI front end installs.
SearchReport& UciReport();

// Debug off, no search under way, no core text waiting for its line end: as in a fresh process.
void ResetUciReport();

// The console sink of UCI mode: whole lines of the core's texts become "info string" lines.
// Diagnostics (lines starting "ERROR" or "[Zorvani]") always do; the rest (the table settings,
// the key file, the allocation counters) only in debug mode. Blank lines are dropped.
void UciConsoleSink(const char* text, size_t length);
