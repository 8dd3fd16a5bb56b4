// xboard/ponder.h — thinking on the opponent's time ("hard" turns it on, "easy" off; off in a
// fresh process). After its own move the engine plays the reply its search expects (the second
// move of its line) and searches the position after it until a line arrives. When that reply is
// the opponent's move, the ponder search becomes the search for the engine's answer, under the
// time the clock commands since then give it, its hard limit counted from the opponent's move.
// Any other move, and any line that must not wait ("undo", "remove", "force", "new", "result",
// "easy", "quit", ...), ends the ponder search: the reply is taken back, nothing is played, and
// the line runs as it would have; a move then gets its answer by an ordinary search at once.
// "?" is ignored, "ping" and "." are answered at once, "time" and "otim" wait for the outcome.
#pragma once

#include <cstdint>

#include "tables/lines.h"

extern uint32_t ponderMode;

// The engine has just played its move: it may ponder on the reply its search expected.
void NoteEngineMoved();
// Whether the command loop should ponder now, before it reads the next line.
bool PonderDue();
// Plays the expected reply and ponders on it; on a hit plays the answer. True when the engine
// resigned (the command loop then ends), as EngineTurn answers.
bool Ponder(int8_t depth, int16_t* score);

// For the poll: whether the ponder search takes the lines that arrive (it does until its
// expected reply arrives; after a hit it is the engine's ordinary search).
bool PonderTakesLines();
// Acts on one line that arrived during the ponder search; true when the search must stop.
bool PonderLine(const char* line, const char* word);
// The ponder search has no more input to wait for: it ends as if a line had ended it.
void PonderInputEnded();

// The expected reply as a line of one move, to head the thinking lines of a ponder search (the
// protocol wants the move the engine assumes in them); null when no ponder search runs.
const PathMove* PonderHint();

// Pondering off and no ponder search wanted, as in a fresh process.
void ResetPonder();
