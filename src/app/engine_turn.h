// app/engine_turn.h — the engine's move: search, resign or offer a draw, send and play the move;
// and the answer to the opponent's draw offer.
#pragma once

#include <cstdint>

extern uint32_t losingSearches;
extern uint32_t drawOffered;

// Returns true when the engine resigned (the command loop then ends), false otherwise.
// *moved tells whether a move was played (false after a no-move report or evaluate-only search).
bool EngineTurn(int8_t depth, int16_t* score, bool* moved);
void DrawAnswer();
// Resets the per-game state of the engine's turn at "new".
void ResetEngineTurn();
