// platform/console.h — where the engine core's own texts go: the table settings, the key checks,
// the endgame switch, diagnostics. By default straight to standard output, as the console and the
// xboard protocol expect; a front end whose standard output belongs to its protocol (UCI)
// installs a sink that reframes or drops them. The front ends write their protocol text directly.
#pragma once

#include <cstddef>
#include <cstdint>

void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWrite(const char* text);

// Receives every core text, formatted, in the pieces it was written in (a line may arrive in
// several pieces, and a piece may hold several lines). nullptr restores standard output.
using ConsoleSink = void (*)(const char* text, size_t length);
void SetConsoleSink(ConsoleSink sink);

// The hard limit of a search with a fixed time per move ("st", "movetime"), in milliseconds. The
// GUI times the whole answer, from its command to the move it reads, and a GUI that enforces the
// time per move (Cute Chess does, with no margin unless told) forfeits an engine that is one
// millisecond late. Stopped at exactly the time, the answer came 0 to 6 ms late on an idle
// machine and up to 9 ms late at a load of 21 on 15 cores (the capture search looks at the clock
// every 16384 nodes, about 8 ms, and the statistics follow): a fifth of the time, at most 50 ms,
// is kept back for that. A time of 0 or less stays as it is.
int64_t MoveTimeHardLimit(int64_t moveMs);
