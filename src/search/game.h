// search/game.h — a new game for every subsystem at once: the position (InitEngine), the search's
// own memory (history credit, line count) and the transposition table. The front ends call it for
// "new" and "ucinewgame"; nothing below the search may, as it reaches into every layer.
#pragma once

// Everything InitEngine does, then the search state cleared, then InitTables (which prints the
// table settings).
void NewGame();
