#include "xboard/root_moves.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/move_text.h"
#include "board/movegen.h"
#include "platform/words.h"
#include "search/driver.h"

namespace {

// The moves named by the GUI, for the position at gamePly `madeAt`: with includeOnly, the only
// moves allowed ("exclude all" and the "include"s after it); otherwise the moves left out.
Move named[MoveListCapacity] = {};
int namedCount = 0;
bool includeOnly = false;
uint16_t madeAt = 0;
bool setMade = false;

constexpr int MostLines = 64;

// A set made before the position changed names moves of another position.
void ForgetStaleSet() {
    if (setMade && madeAt != gamePly) ResetRootMoves();
}

int FindNamed(const Move& move) {
    for (int i = 0; i < namedCount; ++i) {
        if (SameMove(named[i], move)) return i;
    }
    return -1;
}

void AddNamed(const Move& move) {
    if (FindNamed(move) < 0 && namedCount < MoveListCapacity) named[namedCount++] = move;
}

void RemoveNamed(const Move& move) {
    const int at = FindNamed(move);
    if (at < 0) return;
    named[at] = named[--namedCount];
}

// The legal move of the current position whose coordinate text is the word.
bool FindCoordinateMove(const char* word, Move* found) {
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    bool matched = false;
    for (int i = 0; i < count && !matched; ++i) {
        char text[CoordinateMoveTextSize];
        FormatCoordinateMove(list[i], text);
        if (strcmp(text, word) == 0) {
            *found = list[i];
            matched = true;
        }
    }
    if (count != 0) FreeMoveList(list);
    return matched;
}

// Reads the move or "all" of an exclude or include command; false (with the error line) when
// the word names no legal move.
bool ReadRootMove(const char* command, const char* rest, bool* all, Move* move) {
    char word[256];
    ReadWord(rest, word, sizeof word);
    *all = strcmp(word, "all") == 0;
    if (*all) return true;
    if (FindCoordinateMove(word, move)) return true;
    printf("Error (illegal move): %s %s\n", command, word);
    return false;
}

void MarkSetMade() {
    setMade = true;
    madeAt = gamePly;
}

} // namespace

void ExcludeCommand(const char* rest) {
    ForgetStaleSet();
    bool all = false;
    Move move{};
    if (!ReadRootMove("exclude", rest, &all, &move)) return;
    MarkSetMade();
    if (all) {
        includeOnly = true;
        namedCount = 0;
    } else if (includeOnly) {
        RemoveNamed(move);
    } else {
        AddNamed(move);
    }
}

void IncludeCommand(const char* rest) {
    ForgetStaleSet();
    bool all = false;
    Move move{};
    if (!ReadRootMove("include", rest, &all, &move)) return;
    if (all) {
        ResetRootMoves();
        return;
    }
    MarkSetMade();
    if (includeOnly) {
        AddNamed(move);
    } else {
        RemoveNamed(move);
    }
}

void OptionCommand(const char* rest) {
    // "option NAME=VALUE": the name may hold blanks, so it ends at the '='.
    const char* text = rest;
    while (*text == ' ' || *text == '\t')
        ++text;
    const char* equals = strchr(text, '=');
    const size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - text) : 0;
    if (nameLength == 7 && strncmp(text, "MultiPV", 7) == 0) {
        int64_t lines = 0;
        if (ReadNumber(equals + 1, &lines) && lines >= 1 && lines <= MostLines) {
            SetMultiPv(static_cast<int>(lines));
            return;
        }
    }
    char line[256];
    snprintf(line, sizeof line, "%s", text);
    line[strcspn(line, "\r\n")] = '\0';
    printf("Error (bad option): option %s\n", line);
}

void PrintOptionFeatures() {
    printf("feature option=\"MultiPV -spin %d 1 %d\"\n", MultiPv(), MostLines);
}

void ResetRootMoves() {
    namedCount = 0;
    includeOnly = false;
    setMade = false;
    madeAt = 0;
}

void ApplyRootMoves() {
    ForgetStaleSet();
    if (!setMade) {
        ClearRootMoveFilter();
        return;
    }
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    Move allowed[MoveListCapacity];
    int allowedCount = 0;
    for (int i = 0; i < count; ++i) {
        if ((FindNamed(list[i]) >= 0) == includeOnly) allowed[allowedCount++] = list[i];
    }
    if (count != 0) FreeMoveList(list);
    SetRootMoveFilter(allowed, allowedCount);
}

bool EveryRootMoveExcluded() {
    ForgetStaleSet();
    if (!setMade) return false;
    Move* list = nullptr;
    uint8_t count = 0;
    GenerateMoves(&list, &count);
    bool anyAllowed = false;
    for (int i = 0; i < count; ++i) {
        if ((FindNamed(list[i]) >= 0) == includeOnly) anyAllowed = true;
    }
    if (count != 0) FreeMoveList(list);
    return count != 0 && !anyAllowed;
}

void ResetRootMoveSettings() {
    ResetRootMoves();
    SetMultiPv(1);
    ClearRootMoveFilter();
}
