// eval/score.h — the score scale every subsystem shares: a mate is worth MateScore less the plies
// to it, anything beyond MateThreshold is a mate score, and no score reaches ScoreInfinity.
#pragma once

#include <cstdint>

constexpr int16_t ScoreInfinity = 16000;
constexpr int16_t MateScore = 10000;
constexpr int16_t MateThreshold = 9900;
