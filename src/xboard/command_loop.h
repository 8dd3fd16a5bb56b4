// xboard/command_loop.h — the conversation with the GUI over the xboard protocol: read a line, run
// its command or play it as the opponent's move, and run the engine's turn when it is due.
#pragma once

#include <cstdint>

extern char inputLine[256];
extern char commandWord[256];

extern uint32_t forceMode;
extern uint32_t xboardMode;
extern uint32_t icsMode;
extern uint32_t freshGame;
extern uint32_t memoryCommandEnabled;
extern uint32_t gameStarted;  // a "new" has set up a position
// The last set-up ("setboard" or an edit block) named a position the engine cannot play: the old
// one stays on the board, but neither side moves in it until "new", "edit" or "setboard".
extern uint32_t positionUnplayable;

extern int8_t depthLimit;
extern int16_t lastScore;

// The loop's flags, limits and lines as a fresh process has them, the engine turn's per-game
// state included. For the in-process fuzzer, which runs many sessions in one process.
void ResetCommandLoop();

// Returns at end of input or when the engine has resigned; "quit" and "exit" end the process.
void CommandLoop();

// Runs the line in inputLine (at most 255 characters, newline included when there was one) as
// the loop does once it has read it: the prompt, the command word, then the command, the
// opponent's move or the unknown-command report.
void HandleInputLine();

// The protocol's refusal of the line in hand: "Error (REASON): LINE", the line as received
// without its line end.
void ReportRefusal(const char* reason);

// Run when a set-up has replaced the whole position (an edit block closed on a playable
// position): the engine's turn is due again and nothing of the old game's scoring carries over.
// Whatever else must follow a new position (an analysis restarting on it) belongs here.
void PositionReplaced();

// Whether the loop runs the engine's turn before it reads the next line (never inside an edit
// block).
bool EngineTurnDue();

// Table width that "memory" asks for with the given number of megabytes; `current` is kept for
// 200 MB and more.
int32_t MemoryTableWidth(int64_t megabytes, int32_t current);
