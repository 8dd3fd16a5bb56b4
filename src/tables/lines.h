// tables/lines.h — principal-variation lines ("refutation table"): singly linked PathMove nodes,
// one line per search node, carried from one iteration to the next. nrPathMoves counts the
// nodes allocated and not yet freed.
#pragma once

#include <cstdint>

#include "board/board.h"

struct PathMove {
    char text[8];  // the move text, or the text with the horizon mark
    Move move;
    PathMove* next;
};

extern uint16_t nrPathMoves;

// A new node with next = null; on an exhausted heap prints "ERROR: malloc van ptr mislukt\n" and
// ends the process.
PathMove* NewPathMove();
// Frees the node and every node after it; null is allowed.
void FreePathMoves(PathMove* node);
// Writes the move and its text (at most 7 characters, NUL-padded to 8) into the node.
void SetPathMove(PathMove* node, const Move& move, const char* text);
// SetPathMove with the move's own text (FormatMove for the current position), written as one
// word.
void WritePathMove(PathMove* node, const Move& move);
// The horizon mark on the first node of a line that quiescence produced: the text moves one place
// right behind a '.', losing its seventh character. Unmarking moves it back and takes the seventh
// character from the node's move (its promotion letter, or a blank). Both leave a node that is
// already in the wanted state (or null) alone; the move field is never touched.
void MarkHorizon(PathMove* node);
void UnmarkHorizon(PathMove* node);

// Every node made so far is free again and nrPathMoves is 0, whoever still points at a node: for
// the in-process fuzzer, whose sessions may end in the middle of a search.
void ResetLines();

// "Allocated move lists: %d\n" and "Allocated path moves: %d\n", printed at program exit.
void PrintAllocationCounts();
