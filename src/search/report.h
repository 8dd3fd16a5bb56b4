// search/report.h — what a search tells the front end that started it. The driver calls these at
// the moments a GUI wants to know; the front end that installed the report decides the text (the
// xboard thinking lines, UCI info lines) or whether there is any. Only the root driver reports.
#pragma once

#include <cstdint>

#include "tables/lines.h"

enum ThinkingKind : uint8_t {
    ResultLine,   // the best score so far and the line of rootLines[0]
    FailHighLine, // the move beat the window, a re-search follows; score is the value that did
    FailLowLine,  // the first move fell below the window, a re-search follows; likewise
};

struct ThinkingReport {
    ThinkingKind kind;
    int32_t depth;        // the iteration; 0 when a position is only evaluated
    int32_t displayDepth; // the console's depth column: the iteration of the first root move's
                          // last line, never above 14
    int16_t score;
    int64_t elapsedMs;    // since the search's thinking clock started
    uint64_t nodes;
    const PathMove* line; // the root move first; may be null
    int32_t multiPv = 0;  // with several lines: which one (from 1, best first); 0 otherwise
};

// The figures of a search that returns a move, for the statistics after it.
// The counters are 64-bit: an analysis searches billions of nodes.
struct SearchStatistics {
    uint64_t nodes;
    uint64_t intNodes;
    uint64_t leafNodes;
    uint64_t quiesNodes;
    int64_t lastIterationMs; // the time of the last iteration line; -1 when none was reported
    bool tableInUse;         // the table figures below mean something
    uint32_t filledEntries;
    int32_t tableBits;       // log2 of one level's entries; both levels count
    uint64_t tableProbes;
    uint64_t tableHits;
    uint64_t tableStores;
    uint32_t illegalTableMoves;
    uint64_t movesGenerated;
    uint64_t timesGenerated;
};

enum SearchNote : uint8_t {
    RootPlyBeyondStamp, // the root is past ply 255, beyond the table's 8-bit age stamp
    ShortestMateFound,  // no shorter mate exists: the search stops
    BestValueLoses,     // every move loses to a mate: deeper iterations cannot help
};

class SearchReport {
  public:
    virtual ~SearchReport() = default;
    // A thinking line; the driver sends them only while showThinking is on.
    virtual void Thinking(const ThinkingReport& report) = 0;
    // A root move is about to be searched (number from 1 of count); only while showProgress is on.
    virtual void RootMoveStarted(const char* moveText, int number, int count) = 0;
    // An iteration has ended, elapsedMs after the thinking clock started.
    virtual void IterationFinished(int64_t elapsedMs) = 0;
    // Entries filled when a search starts, before anything is cleared.
    virtual void TableFill(uint32_t filledEntries) = 0;
    virtual void Note(SearchNote note) = 0;
    // The root position has no legal move: checkmated, or stalemate.
    virtual void NoMove(bool checkmated) = 0;
    // A search that returns a move has ended.
    virtual void Finished(const SearchStatistics& statistics) = 0;
    // Asked every so many nodes while a search runs: the front end reads waiting input without
    // blocking (platform/input.h), acts on what cannot wait, keeps the rest for after the
    // search, and answers whether the search must stop now.
    virtual bool PollInput() { return false; }
};

// The report searches go to; a front end installs its own before it searches. Until then (and
// after SetSearchReport(nullptr)) reports go nowhere.
SearchReport& Report();
void SetSearchReport(SearchReport* report);
