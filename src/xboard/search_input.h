// xboard/search_input.h — the xboard front end's side of the search's poll point: the lines that
// arrive while the engine thinks. "quit" (and "exit" outside analyze mode) ends the process at
// once, "?" stops a game search (move now), after "xboard" "force", "new" and "result" stop it
// without its move (they run after it), analyze mode answers what it can at once and stops
// its search for what changes the position; every other line is kept and runs after the search,
// in order, exactly as it would have then. At the end of the input an analysis stops.
#pragma once

// Reads the lines waiting on the input without blocking; true when the search must stop.
bool PollXboardInput();
// Whether the last game search was stopped by a line that takes the engine's turn away
// ("force", "new", "result"); the answer is given once.
bool TakeAbandonedTurn();
// As in a fresh process: no turn taken away.
void ResetSearchInput();
