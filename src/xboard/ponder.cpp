#include "xboard/ponder.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move_text.h"
#include "board/movegen.h"
#include "platform/input.h"
#include "platform/words.h"
#include "position/make_move.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/time_control.h"
#include "xboard/analyze.h"
#include "xboard/command_loop.h"
#include "xboard/edit.h"
#include "xboard/engine_turn.h"
#include "xboard/game_clock.h"
#include "xboard/search_input.h"

uint32_t ponderMode = 0;

namespace {

// Whether the time spent pondering counts towards the budget of the move after a hit (the search
// then stops at once if it has already had its budget), or the budget starts at the hit. Pondering
// against the same build without it, 200 games at 10 s + 0.1 s each: +33 Elo (95 %: -9 to +76)
// with the ponder time counted, +100 (+56 to +148) with a budget of its own after the hit. The
// clock rule spends a share of what is left, so time saved by an early answer is spread thin over
// later moves, while the search that continues after a hit is the one that gains.
constexpr bool PonderTimeCounts = false;

enum class PonderState : uint8_t {
    Off,       // no ponder search
    Pondering, // searching on the expected reply, waiting for the opponent's move
    Hit,       // the reply was played: the search is the engine's own
    Ended,     // a line ended the ponder search; every line after it waits for the command loop
};
PonderState state = PonderState::Off;

// The ply after the engine's last move, while pondering on it is still wanted; and the reply
// the search of that move expected.
constexpr int32_t NoPly = -1;
int32_t wantedPly = NoPly;
Move expected = {};

// The expected reply as the GUI sends it, and as the head of the thinking lines.
char replyWord[CoordinateMoveTextSize] = "";
PathMove hint = {};

// "time" and "otim" lines that arrived while pondering: they set the clock of the move after a
// hit, and run in their place before the line that ends the ponder search otherwise.
std::vector<std::string> clockLines;

// The ply of the position the ponder search is on: the one the engine moves in after a hit.
int32_t ponderPly = 0;

// The game's time settings as the ponder search found them (it searches without a limit).
int32_t savedBudget = 0;
int64_t savedHardLimit = NoHardLimit;

bool Is(const char* word, const char* name) {
    return strcmp(word, name) == 0;
}

void RunLine(const char* line) {
    snprintf(inputLine, sizeof inputLine, "%s", line);
    HandleInputLine();
}

// Lines answered at once while pondering; they change neither the position nor the game.
bool AnsweredAtOnce(const char* word) {
    static const char* const words[] = {"ping",   "post",     "nopost",   "draw",  "computer",
                                        "rating", "accepted", "rejected", "random"};
    for (const char* answered : words) {
        if (Is(word, answered)) return true;
    }
    return false;
}

// The move a line names when it is the expected reply: the bare move or "usermove MOVE".
bool IsExpectedReply(const char* line, const char* word) {
    if (Is(word, replyWord)) {
        // Nothing but the move on the line.
        const char* rest = strstr(line, word) + strlen(word);
        return rest[strspn(rest, " \t\r\n")] == '\0';
    }
    if (!Is(word, "usermove")) return false;
    char move[MaxInputLine + 1];
    const char* rest = strstr(line, word) + strlen(word);
    if (sscanf(rest, "%255s", move) != 1 || !Is(move, replyWord)) return false;
    rest = strstr(rest, move) + strlen(move);
    return rest[strspn(rest, " \t\r\n")] == '\0';
}

void TakeHit() {
    state = PonderState::Hit;
    timeBudget = savedBudget;
    hardLimitMs = savedHardLimit;
    for (const std::string& kept : clockLines)
        RunLine(kept.c_str());
    clockLines.clear();
    // The board is inside the search's tree: the clock is that of the game at the ponder's root.
    if (xboardMode) ApplyGameClockAtPly(ponderPly);
}

void EndPondering() {
    state = PonderState::Ended;
    for (const std::string& kept : clockLines)
        KeepInputLine(kept.c_str());
    clockLines.clear();
}

// A ponder search that has ended on its own (its depth, a mate) waits for the line that decides.
void WaitForDecision() {
    char line[MaxInputLine + 1];
    char word[MaxInputLine + 1];
    while (state == PonderState::Pondering) {
        if (!ReadInputLine(line)) {
            PonderInputEnded();
            return;
        }
        ReadWord(line, word, sizeof word);
        PonderLine(line, word);
    }
}

} // namespace

void NoteEngineMoved() {
    wantedPly = gamePly;
    expected = expectedReply;
}

bool PonderDue() {
    return ponderMode && wantedPly == gamePly && gameStarted && !forceMode && !analyzeMode &&
           !InEditMode() && engineSide != sideToMove && !KeptLinesWaiting();
}

bool Ponder(int8_t depth, int16_t* score) {
    wantedPly = NoPly;
    const Move reply = expected;
    if (reply.from == 0 || gamePly >= MaxGamePly || !IsLegalMove(reply)) return false;
    char text[8];
    FormatMove(reply, text);
    SetPathMove(&hint, reply, text);
    hint.next = nullptr;
    FormatCoordinateMove(reply, replyWord);
    MakeMove(reply);
    ponderPly = gamePly;
    // A reply that mates or stalemates the engine leaves it nothing to think about.
    if (CountMoves() == 0) {
        UnmakeMove();
        return false;
    }

    savedBudget = timeBudget;
    savedHardLimit = hardLimitMs;
    UseNoTimeLimit(std::numeric_limits<int32_t>::max());
    ClearRootMoveFilter();
    clockLines.clear();
    state = PonderState::Pondering;
    Move move{};
    int16_t ponderScore = *score;
    FindBestMove(depth, &move, &ponderScore);
    if (state == PonderState::Pondering) WaitForDecision();

    if (state == PonderState::Hit) {
        state = PonderState::Off;
        *score = ponderScore;
        bool moved = false;
        const bool resigned = PlaySearchedMove(move, score, &moved);
        if (moved) NoteEngineMoved();
        return resigned;
    }
    state = PonderState::Off;
    UnmakeMove();
    timeBudget = savedBudget;
    hardLimitMs = savedHardLimit;
    // A "force" or "new" among the lines has ended a search that was never the engine's turn.
    TakeAbandonedTurn();
    return false;
}

bool PonderTakesLines() {
    return state == PonderState::Pondering || state == PonderState::Ended;
}

bool PonderLine(const char* line, const char* word) {
    if (state == PonderState::Ended) {
        // Once one line waits for the command loop, so do all after it.
        KeepInputLine(line);
        return true;
    }
    if (word[0] == '\0' || Is(word, "?") || Is(word, "hard")) return false;
    if (Is(word, "quit") || (Is(word, "exit"))) {
        RunLine(line); // ends the process
        return true;
    }
    if (Is(word, "time") || Is(word, "otim")) {
        clockLines.emplace_back(line);
        return false;
    }
    if (Is(word, ".")) {
        PrintRunningSearchStatus();
        return false;
    }
    if (AnsweredAtOnce(word)) {
        RunLine(line);
        return false;
    }
    if (IsExpectedReply(line, word)) {
        TakeHit();
        return StartDeadlineAtPonderHit(PonderTimeCounts);
    }
    EndPondering();
    KeepInputLine(line);
    return true;
}

void PonderInputEnded() {
    if (state == PonderState::Pondering) EndPondering();
}

const PathMove* PonderHint() {
    return state == PonderState::Pondering ? &hint : nullptr;
}

void ResetPonder() {
    ponderMode = 0;
    state = PonderState::Off;
    wantedPly = NoPly;
    expected = Move{};
    replyWord[0] = '\0';
    clockLines.clear();
}
