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
void SetPathMove(PathMove* node, const Move& move, const char* text);
void MarkHorizon(PathMove* node);
void UnmarkHorizon(PathMove* node);

void PrintAllocationCounts();
