#include "xboard/game_clock.h"

#include <cctype>
#include <cstring>

#include "board/board.h"
#include "platform/words.h"
#include "search/time_control.h"
#include "xboard/command_loop.h"

namespace {

// The search never goes deeper than 30 plies; a larger "sd" just means "as deep as it goes".
constexpr int64_t DeepestDepthLimit = 127;
constexpr int8_t TimedDepthLimit = 32;
constexpr int64_t NotSet = -1;

struct GameClock {
    LevelSetting level;
    uint16_t levelPly = 0;          // the ply at which the level's session count began
    int64_t clockCentiseconds = 0;
    bool clockKnown = false;
    int64_t secondsPerMove = NotSet; // "st", until a "level" or another "st"
    int64_t depth = NotSet;          // "sd", until "new" or another "sd"
};

GameClock gameClock;

// Seconds with an optional fraction of up to three decimals, as milliseconds; false unless the
// word is that from end to end.
bool ReadSecondsAsMilliseconds(const char* word, int64_t* ms) {
    constexpr int64_t LargestSeconds = int64_t{1} << 40;
    int64_t whole = 0;
    const char* p = word;
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
        whole = whole * 10 + (*p - '0');
        if (whole > LargestSeconds) return false;
    }
    int64_t fraction = 0;
    if (*p == '.') {
        ++p;
        int64_t scale = 100;
        for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
            fraction += (*p - '0') * scale;
            scale /= 10;
        }
    }
    if (*p != '\0') return false;
    *ms = whole * 1000 + fraction;
    return true;
}

} // namespace

bool ReadLevel(const char* text, LevelSetting* level) {
    char moves[256];
    char base[256];
    char increment[256];
    text = ReadWord(text, moves, sizeof moves);
    text = ReadWord(text, base, sizeof base);
    ReadWord(text, increment, sizeof increment);
    int64_t sessionMoves = 0;
    if (!ReadNumber(moves, &sessionMoves) || sessionMoves < 0 || sessionMoves > 1000000) return false;
    // The base only has to start as minutes: the clock itself comes with "time".
    if (!isdigit(static_cast<unsigned char>(base[0]))) return false;
    int64_t incrementMs = 0;
    if (!ReadSecondsAsMilliseconds(increment, &incrementMs)) return false;
    level->movesPerSession = static_cast<int32_t>(sessionMoves);
    level->incrementMs = incrementMs;
    return true;
}

namespace {

int32_t MovesToGoAtPly(int32_t ply) {
    const int32_t session = gameClock.level.movesPerSession;
    if (session <= 0) return 0;
    // Each side plays every other ply; a takeback to before the level counts from its start.
    const int32_t played =
        ply > gameClock.levelPly ? (ply - gameClock.levelPly) / 2 : 0;
    return session - played % session;
}

} // namespace

int32_t GameClockMovesToGo() {
    return MovesToGoAtPly(gamePly);
}

void ApplyGameClock() {
    ApplyGameClockAtPly(gamePly);
}

void ApplyGameClockAtPly(int32_t ply) {
    if (gameClock.secondsPerMove != NotSet) {
        UseMoveTime(BudgetFromSeconds(gameClock.secondsPerMove));
        depthLimit = TimedDepthLimit;
    } else if (gameClock.clockKnown) {
        ClockState clock;
        clock.remainingMs = 10 * gameClock.clockCentiseconds;
        clock.incrementMs = gameClock.level.incrementMs;
        clock.movesToGo = MovesToGoAtPly(ply);
        UseClock(clock);
        depthLimit = TimedDepthLimit;
    } else if (gameClock.depth != NotSet) {
        UseNoTimeLimit();
    }
    if (gameClock.depth != NotSet)
        depthLimit = static_cast<int8_t>(gameClock.depth > DeepestDepthLimit ? DeepestDepthLimit
                                                                             : gameClock.depth);
}

void GameClockLevel(const LevelSetting& level) {
    gameClock.level = level;
    gameClock.levelPly = gamePly;
    gameClock.secondsPerMove = NotSet;
    ApplyGameClock();
}

void GameClockSecondsPerMove(int64_t seconds) {
    gameClock.secondsPerMove = seconds;
    ApplyGameClock();
}

void GameClockDepth(int64_t depth) {
    gameClock.depth = depth;
    ApplyGameClock();
}

void GameClockTime(int64_t centiseconds) {
    // Kept within the range the hard limit works in.
    constexpr int64_t Limit = int64_t{1} << 40;
    gameClock.clockCentiseconds =
        centiseconds > Limit ? Limit : centiseconds < -Limit ? -Limit : centiseconds;
    gameClock.clockKnown = true;
    ApplyGameClock();
}

void GameClockNewGame() {
    if (gameClock.depth == NotSet) return;
    gameClock.depth = NotSet;
    // Without a time control either, the limits of a fresh process: no budget until a clock
    // or a time per move arrives.
    if (gameClock.secondsPerMove == NotSet && !gameClock.clockKnown) {
        UseClockBudget(0, 0);
        hardLimitMs = NoHardLimit;
        depthLimit = 0;
    }
    ApplyGameClock();
}

void GameClockPositionReplaced() {
    // The set-up position may stand at the ply of its fifty-move count: the session's moves count
    // from there.
    gameClock.levelPly = gamePly;
}

void ResetGameClock() {
    gameClock = GameClock{};
}
