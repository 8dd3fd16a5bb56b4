// Helpers for the front-end tests: squares by name, a legal move by its squares, one protocol
// line run through the command loop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xboard/command_loop.h"
#include "board/board.h"
#include "board/movegen.h"
#include "support/test_support.h"

// "e4" -> 85.
inline Square Sq(const char* name) { return MakeSquare(name[0] - 'a' + 1, name[1] - '0'); }

// The legal move from `from` to `to` (with this promotion kind, 0 for none) of the current
// position; the test fails when there is none.
inline Move LegalMove(const char* from, const char* to, PieceCode promotionKind = 0) {
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    Move found{};
    bool seen = false;
    for (int i = 0; i < count && !seen; i++) {
        const Move& m = list[i];
        if (m.from == Sq(from) && m.to == Sq(to) && (m.promotion & ~White) == promotionKind) {
            found = m;
            seen = true;
        }
    }
    if (count != 0) FreeMoveList(list);
    EXPECT_TRUE(seen) << "no legal move " << from << "-" << to;
    return found;
}

// Runs one input line (a newline is added) as the loop does, returning what it printed.
inline std::string RunLine(const std::string& line) {
    std::string text = line + "\n";
    strncpy(inputLine, text.c_str(), sizeof inputLine - 1);
    inputLine[sizeof inputLine - 1] = '\0';
    return CaptureOutput([] { HandleInputLine(); });
}
