// search/search.h — the full-width principal-variation search and the quiescence search, with
// the node counters and the stop flag they share with the root driver.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "tables/lines.h"

constexpr int16_t ScoreInfinity = 16000;
constexpr int16_t MateScore = 10000;
constexpr int16_t MateThreshold = 9900;

extern uint16_t startPly;  // gamePly of the root position
extern uint8_t stopFlag;
extern uint32_t nodes;
extern uint32_t intNodes;
extern uint32_t leafNodes;
extern uint32_t quiesNodes;
extern uint32_t illegalTableMoves;

int16_t AlphaBeta(int8_t depth, int16_t alpha, int16_t beta, PathMove** line);
int16_t Quiescence(int16_t alpha, int16_t beta, PathMove** line, int8_t ttDepth, int16_t ttValue,
                   uint8_t ttBound, uint32_t ttSubtree);
int16_t LeafEvaluation(int8_t ttDepth, int16_t ttValue, uint8_t ttBound, uint32_t ttSubtree);
