#include "xboard/takeback.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "xboard/command_loop.h"
#include "position/make_move.h"
#include "position/setup.h"

void TakeBack(const char* text) {
    // The game record begins at the set-up position; nothing before it can be taken back.
    if (gamePly <= setUpPly || positionUnplayable) {
        if (xboardMode) {
            ReportRefusal("no moves to take back");
        } else {
            fputs("ERROR: no moves to take back\n", stdout);
        }
        return;
    }
    int64_t count = 1;
    if (text[0] != '\0') {
        // The command loop has already refused a count that is no number; a text that slips
        // through anyway takes nothing back.
        char* end = nullptr;
        errno = 0;
        count = strtoll(text, &end, 10);
        if (end == text || errno == ERANGE) return;
    }
    // Compared at full width: a huge count takes the whole game back instead of wrapping.
    const int64_t played = gamePly - setUpPly;
    if (count > played) count = played;
    for (; count > 0; count--) {
        const int last = gamePly;
        printf("Undoing move %u.", static_cast<unsigned>(MoveNumberAt(last - 1)));
        // White to move means the move being taken back was Black's: "1... e7-e5".
        if (sideToMove == White) fputs("..", stdout);
        printf("%s\n", gameMoveText[last - 1]);
        UnmakeMove();
    }
}
