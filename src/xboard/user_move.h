// xboard/user_move.h — the opponent's move from the interface: normalise the word, match it against
// the texts of the legal moves, play the first match.
#pragma once

// Plays the move or prints one error line; `word` is rewritten in place by the normalisation.
void PlayUserMove(char* word);
