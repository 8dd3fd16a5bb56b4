// xboard/game_clock.h — the time control a GUI sets in xboard mode. "level" gives the moves per
// session and the increment, "st" a fixed time per move, "sd" a depth limit, "time" the engine's
// own clock; "level" or "st" and "sd" hold together, each until a later command of its own kind
// (or "new", for the depth), while "time" only tells the clock. Before "xboard" the console keeps
// its own rule: each of "st", "sd" and "time" sets the limits of the next searches on its own,
// replacing whatever the others set, and "level" does nothing.
#pragma once

#include <cstdint>

struct LevelSetting {
    int32_t movesPerSession = 0; // 0: the whole game is one session
    int64_t incrementMs = 0;
};

// "level MPS BASE INC": MPS a whole number, BASE minutes or minutes:seconds (anything after
// them is passed over, as later protocol versions may add to it), INC seconds with up to three
// decimals. False when the line does not hold these.
bool ReadLevel(const char* text, LevelSetting* level);

// The commands as the xboard mode keeps them; each sets the limits of the next search at once.
void GameClockLevel(const LevelSetting& level);
void GameClockSecondsPerMove(int64_t seconds);
void GameClockDepth(int64_t depth);
void GameClockTime(int64_t centiseconds);
// "new": no depth limit from now on; the time control stays.
void GameClockNewGame();

// Sets timeBudget, hardLimitMs and depthLimit for a search of the engine's own move in the
// position on the board. The moves to go of a session count the plies played since its "level",
// so this runs once the opponent's move has been played.
void ApplyGameClock();
// The same for the position at `ply` of the game: a search that has become the search for the
// engine's move (a ponder hit) has the board deep inside its tree.
void ApplyGameClockAtPly(int32_t ply);

// The moves the side to move still has to play in its session, 0 without sessions.
int32_t GameClockMovesToGo();

// A set-up has replaced the position: the session's moves count from the set-up position.
void GameClockPositionReplaced();

// Nothing set, as in a fresh process.
void ResetGameClock();
