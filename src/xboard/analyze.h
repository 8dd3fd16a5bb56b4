// xboard/analyze.h — analyze mode: the engine searches the current position without a time limit
// and shows its thinking, but never plays. A move, "undo", "remove", "new" or a finished edit block
// starts the analysis again on the new position; "." asks for a status line; "exit" leaves the
// mode. Outside analyze mode nothing here acts.
#pragma once

#include <cstdint>

extern uint32_t analyzeMode;

// "analyze": enter the mode (force mode, as the protocol likens it to) and analyse at once.
void EnterAnalyzeMode();
// Out of the mode with no search figures, as in a fresh process (for the in-process fuzzer).
void ResetAnalyze();

// Run by the command loop on every line before its command (commandWord holds its first word).
// Takes the lines that mean something else in analyze mode (".", "exit", "hint", "bk") and
// returns true for them; notes that any other line but those answered during a search may change
// the position, so the analysis starts again once it has run. An edit block holds the analysis
// until the "." that ends it. Outside analyze mode it returns false and does nothing.
bool AnalyzeModeLine(const char* word);

// Whether the command loop runs an analysis search before it reads the next line.
bool AnalysisDue();
// One analysis search of the current position: no time limit, up to the depth cap, thinking
// shown whatever "post"/"nopost" said; plays nothing and leaves the game's settings as they were.
void RunAnalysis();

// For the poll during an analysis search: whether the line's word can be answered while the
// search goes on (".", "ping", "hint", ...); any other line stops the search (it is kept and runs
// after it, and the analysis then starts again).
bool AnswersDuringAnalysis(const char* word);

// The "stat01: time nodes ply mvleft mvtot mvname" line: the running search's figures, or the
// last search's once it has ended.
void PrintSearchStatus();
// The same line for the search under way (an analysis or a ponder search).
void PrintRunningSearchStatus();
