/*
 * Prepares a search position and turns coordinate text into moves, lines and captured search
 * output. Text moves are resolved against the legal moves of the current global position, so
 * SetUpSearch must run first and each move must be made before the next is looked up. PlayMoves
 * leaves the position advanced, while BuildLine restores it.
 */
#include "support/search_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "board/move_text.h"
#include "board/movegen.h"
#include "position/make_move.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/time_control.h"
#include "support/test_support.h"
#include "tables/transposition.h"

void SetUpSearch(const char* fen) {
    SetUpEngine(fen);
    CaptureOutput([] { InitTables(); });
    showThinking = 1;
    showProgress = 0;
    moveNowRequested = 0;
    stopFlag = 0;
    UseNoTimeLimit();
    SetClockSource(nullptr);
    StartDeadline(); // a search called below the driver has no hard limit either
    // Read after SetUpEngine has loaded the FEN, so the loaded position becomes the root at
    // distance 0.
    startPly = gamePly;
    engineSide = sideToMove;
}

std::vector<Move> LegalMoves() {
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    std::vector<Move> moves(list, list + count);
    // The vector holds copies, so the moves outlive the generator's list.
    if (count > 0) FreeMoveList(list);
    return moves;
}

Move FindMove(const std::string& coordinates) {
    // Needs at least four characters; files and ranks count from 1, so "g1f3" gives MakeSquare(7,
    // 1) and MakeSquare(6, 3).
    const Square from = MakeSquare(coordinates[0] - 'a' + 1, coordinates[1] - '0');
    const Square to = MakeSquare(coordinates[2] - 'a' + 1, coordinates[3] - '0');
    for (const Move& move : LegalMoves()) {
        if (move.from != from || move.to != to) continue;
        if (coordinates.size() > 4) {
            if (PromotionLetter(move.promotion) != coordinates[4]) continue;
        }
        return move;
    }
    ADD_FAILURE() << "no legal move " << coordinates;
    return Move{};
}

void PlayMoves(const std::string& moves) {
    std::istringstream words(moves);
    std::string word;
    while (words >> word)
        MakeMove(FindMove(word));
}

std::vector<std::string> LineTexts(const PathMove* line) {
    std::vector<std::string> texts;
    for (; line != nullptr; line = line->next)
        texts.emplace_back(line->text);
    return texts;
}

PathMove* BuildLine(const std::string& moves) {
    std::istringstream words(moves);
    std::string word;
    PathMove* head = nullptr;
    // Points at the link to fill next, first head and then each node's next, so no case is needed
    // for the first node.
    PathMove** tail = &head;
    int made = 0;
    while (words >> word) {
        const Move move = FindMove(word);
        char text[8];
        FormatMove(move, text);
        *tail = NewPathMove();
        SetPathMove(*tail, move, text);
        tail = &(*tail)->next;
        MakeMove(move);
        ++made;
    }
    for (; made > 0; --made)
        UnmakeMove();
    return head;
}

SearchRun RunSearch(int8_t limit, int16_t score) {
    SearchRun run{};
    run.score = score;
    // FindBestMove writes through pointers into run, so score carries the caller's value in and
    // the result out.
    run.output = CaptureOutput([&] { FindBestMove(limit, &run.move, &run.score); });
    return run;
}

int CountOf(const std::string& text, const std::string& needle) {
    int count = 0;
    // Advancing by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}
