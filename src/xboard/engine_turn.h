// xboard/engine_turn.h — the engine's move: search, resign or offer a draw, send and play the move;
// and the answer to the opponent's draw offer.
#pragma once

#include <cstdint>

#include "board/board.h"

extern uint32_t losingSearches;  // searches in a row that scored below the resignation score
extern uint32_t drawOffered;     // the engine offered a draw on its previous turn

// Returns true when the engine resigned (the command loop then ends), false otherwise.
// *moved tells whether a move was played (false after a no-move report, an evaluate-only search,
// or a search that "force", "new" or "result" stopped).
bool EngineTurn(int8_t depth, int16_t* score, bool* moved);
// The turn after its search: resign, offer a draw, or send and play the move the search found
// (*score its score); answers as EngineTurn.
bool PlaySearchedMove(const Move& move, int16_t* score, bool* moved);
void DrawAnswer();
// Resets the per-game state of the engine's turn at "new".
void ResetEngineTurn();

// The two decisions of a turn, taken on the score of the search just finished:
// counts a score below -7800 towards resignation (any other score resets the count) and
// returns true on the third losing search in a row;
bool CountTowardsResignation(int16_t score);
// from the 120th engine move on, offers a draw at a score of 0 or less unless the previous turn
// offered one, and remembers the offer (except at the counts 150, 160, ..., 190).
void ConsiderDrawOffer(int16_t score);
