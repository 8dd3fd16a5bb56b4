// position/init_engine.h — preparing the position for a new game: keys, board, move tables, the
// lookup tables of board/codes.h, the start position and the scaled king table. Run by NewGame
// (search/game.h) and by tools and tests.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/codes.h"

void InitEngine();
