#include "xboard/takeback.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "xboard/command_loop.h"
#include "position/make_move.h"

void TakeBack(const char* text) {
    if (gamePly == 0) {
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
    if (count > gamePly) count = gamePly;
    for (; count > 0; count--) {
        const int last = gamePly;
        printf("Undoing move %d.", (last + 1) / 2);
        // White to move means the move being taken back was Black's: "1... e7-e5".
        if (sideToMove == White) fputs("..", stdout);
        printf("%s\n", gameMoveText[last - 1]);
        UnmakeMove();
    }
}
