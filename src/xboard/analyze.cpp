#include "xboard/analyze.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "board/board.h"
#include "board/move_text.h"
#include "platform/input.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/time_control.h"
#include "xboard/command_loop.h"
#include "xboard/edit.h"
#include "xboard/root_moves.h"

uint32_t analyzeMode = 0;

namespace {

// The analysis is to start (again) before the loop reads its next line.
bool analysisWanted = false;

// The figures "." reports once the search has ended.
int64_t finishedMs = 0;
uint64_t finishedNodes = 0;
int32_t finishedDepth = 0;
int32_t finishedMoveCount = 0;
bool searching = false;

// The search goes as deep as it can; the driver caps the iterations.
constexpr int8_t AnalysisDepth = 127;

bool Is(const char* word, const char* name) {
    return strcmp(word, name) == 0;
}

// Coordinate form of a move for the status line: "e2e4", "e7e8q"; castling as the king's move.
} // namespace

void ResetAnalyze() {
    analyzeMode = 0;
    analysisWanted = false;
    finishedMs = 0;
    finishedNodes = 0;
    finishedDepth = 0;
    finishedMoveCount = 0;
    searching = false;
}

void EnterAnalyzeMode() {
    analyzeMode = 1;
    // The protocol likens analyze mode to force mode: moves are played for both sides.
    forceMode = 1;
    analysisWanted = true;
}

bool AnalyzeModeLine(const char* word) {
    if (!analyzeMode) return false;
    // An edit block's lines belong to the block; the analysis waits for its end.
    if (InEditMode()) {
        analysisWanted = true;
        return false;
    }
    if (Is(word, ".")) {
        PrintSearchStatus();
        return true;
    }
    if (Is(word, "exit")) {
        analyzeMode = 0;
        analysisWanted = false;
        return true;
    }
    // Book moves and hints: the engine has neither.
    if (Is(word, "hint") || Is(word, "bk")) return true;
    // Any other line may change the position (a move, "undo", "new", ...): the analysis starts
    // again once it has run. One that changes nothing costs a restart and no more.
    if (!AnswersDuringAnalysis(word)) analysisWanted = true;
    return false;
}

bool AnalysisDue() {
    // Lines kept during the last search come first: a burst of moves (a GUI stepping through a
    // game) is played whole before the next analysis, which has no limit and would otherwise
    // never get to them.
    return analyzeMode && analysisWanted && !InEditMode() && !positionUnplayable &&
           !KeptLinesWaiting() && !EveryRootMoveExcluded();
}

void RunAnalysis() {
    analysisWanted = false;
    // The game's own settings come back after the search: the analysis has no time limit, always
    // shows its thinking, and the root side it sets is not the engine's side in the game.
    const int32_t savedBudget = timeBudget;
    const int64_t savedHardLimit = hardLimitMs;
    const uint8_t savedThinking = showThinking;
    const Colour savedEngineSide = engineSide;
    UseNoTimeLimit(std::numeric_limits<int32_t>::max());
    showThinking = 1;
    Move move{};
    int16_t score = 0;
    ApplyRootMoves();
    searching = true;
    FindBestMove(AnalysisDepth, &move, &score);
    searching = false;
    finishedMs = ThinkingMilliseconds();
    finishedNodes = SearchedNodes();
    finishedDepth = searchIteration;
    finishedMoveCount = rootMoveCount;
    timeBudget = savedBudget;
    hardLimitMs = savedHardLimit;
    showThinking = savedThinking;
    engineSide = savedEngineSide;
}

bool AnswersDuringAnalysis(const char* word) {
    static const char* const words[] = {".", "?", "ping", "hint", "bk", "easy", "hard", "otim"};
    for (const char* answered : words) {
        if (Is(word, answered)) return true;
    }
    return false;
}

void PrintSearchStatus() {
    if (!searching) {
        printf("stat01: %lld %llu %d 0 %d\n", static_cast<long long>(finishedMs / 10),
               static_cast<unsigned long long>(finishedNodes), static_cast<int>(finishedDepth),
               static_cast<int>(finishedMoveCount));
        return;
    }
    PrintRunningSearchStatus();
}

void PrintRunningSearchStatus() {
    const int32_t count = rootMoveCount;
    const int32_t current = searchRootMove < count ? searchRootMove : count - 1;
    char text[CoordinateMoveTextSize] = "";
    if (rootMoves != nullptr && current >= 0) FormatCoordinateMove(rootMoves[current], text);
    printf("stat01: %lld %llu %d %d %d%s%s\n", static_cast<long long>(ThinkingMilliseconds() / 10),
           static_cast<unsigned long long>(SearchedNodes()), static_cast<int>(searchIteration),
           static_cast<int>(count - current), static_cast<int>(count), text[0] != '\0' ? " " : "",
           text);
}
