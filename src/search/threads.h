// search/threads.h — the parallel search: helper threads that search the main thread's root
// position beside it, over the one shared transposition table.
//
// What a search thread owns, and so what a helper may write: its position (board/board.h's
// BoardState and scalars), its move lists and line nodes, its history counters, its node and
// table counters, its root lists and stop flag (all thread_local). What all threads share: the
// transposition table, whose words are read and written whole and sealed against mixed reads
// (tables/transposition.cpp), the settings and the evaluation's tables (written only between
// searches), and the stop signal below. Only the main thread, the one that called FindBestMove,
// reads input, prints and chooses the move; its helpers start at different depths, so that their
// trees differ, and what they store in the table speeds up everyone's search.
//
// With one thread (the default) no helper exists and the search is the one-thread program.
#pragma once

#include <cstdint>

// Threads searching from the next search on, the main thread included: 1 to MaxSearchThreads().
// The helpers are started when a search first needs them and then wait between searches; fewer
// threads leave the rest waiting. The table is not touched.
void SetSearchThreads(int count);
int SearchThreads();
// The largest count SetSearchThreads takes: at least 64, and at least the machine's hardware
// threads.
int MaxSearchThreads();

// The nodes of the current (or last) search over all its threads: the main thread's own count and
// what each helper last published (at its poll points, so at most a poll interval behind). In a
// helper, its own count.
uint64_t SearchedNodes();
// A search without helpers starts: SearchedNodes counts the calling thread's nodes alone until
// the next StartHelpers.
void ForgetHelperNodes();

// For the root driver. StartHelpers copies the main thread's position (root set up, evaluation
// tables built) and sets every helper searching it to depthLimit; StopHelpers signals them to
// stop, waits until all have, and adds their counters into the HelperTotals it returns (their
// table fill into the main thread's count). Both do nothing with one thread.
struct HelperTotals {
    uint64_t nodes;
    uint64_t intNodes;
    uint64_t leafNodes;
    uint64_t quiesNodes;
    uint64_t tableProbes;
    uint64_t tableHits;
    uint64_t tableStores;
    uint32_t illegalTableMoves;
    uint64_t movesGenerated;
    uint64_t timesGenerated;
};
void StartHelpers(int8_t depthLimit);
HelperTotals StopHelpers();
// Stops the helpers when the search that started them is left without StopHelpers: the in-process
// fuzzer ends a session from inside a search with an exception, and then frees the table.
struct HelpersStopper {
    ~HelpersStopper() { StopHelpers(); }
};

// For a helper's poll points: publishes its node count and answers whether the main thread has
// told the helpers to stop.
bool HelperMustStop();
// True in a helper thread.
bool IsSearchHelper();
