#include "search/game.h"

#include "position/init_engine.h"
#include "search/ordering.h"
#include "tables/lines.h"
#include "tables/transposition.h"

void NewGame() {
    InitEngine();
    // A new game starts without history credit and with none of the last game's lines.
    ClearHistory();
    nrPathMoves = 0;
    InitTables();
}
