// platform/console.h — where the engine core's own texts go: the table settings, the key checks,
// the endgame switch, diagnostics. By default straight to standard output, as the console and the
// xboard protocol expect; a front end whose standard output belongs to its protocol (UCI)
// installs a sink that reframes or drops them. The front ends write their protocol text directly.
// Whoever writes, a failed write to standard output ends the engine (EndIfOutputFailed).
#pragma once

#include <cstddef>

void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWrite(const char* text);

// Receives every core text, formatted, in the pieces it was written in (a line may arrive in
// several pieces, and a piece may hold several lines). nullptr restores standard output.
using ConsoleSink = void (*)(const char* text, size_t length);
void SetConsoleSink(ConsoleSink sink);

// From now on the calling thread's core texts go nowhere: a helper thread of the parallel search
// prints nothing (standard output and the sink belong to the main thread).
void SilenceConsoleInThisThread();

// Once a write to standard output has failed (the GUI closed its end of the pipe while SIGPIPE
// is ignored, a full disk), nobody reads the engine any more: a search would run for ever and
// every answer would be lost. This ends the process with status 1, after a line on standard
// error; otherwise it does nothing. The input layer calls it before every read and every poll,
// so each mode ends at its next look at the input: within a search's poll interval, or before
// the command loop waits for its next line.
void EndIfOutputFailed();
