// app/program.h — the program's one life: streams and signal prepared for a GUI, the -hash
// options, the banner and notice, the front end that the first line picks (UCI or xboard), the
// allocation counters at the end.
#pragma once

#include <cstdint>

#include "platform/version.h"

// The interrupt handler: re-installs itself and does nothing else, so a SIGINT from the GUI or
// the console neither ends the engine nor disturbs a search.
void OnInterrupt(int signalNumber);

// Table width (log2 of the entry count) that a command-line argument asks for, or 0 when the
// argument is no option. Arguments are compared whole and case-sensitively.
int32_t HashOptionWidth(const char* argument);

// Reads arguments 1 to count - 1: the last recognised -hash option sets requestedTtBits, and
// any recognised one switches the "memory" command off for the whole run.
void ReadOptions(int count, char** arguments);

void PrintBanner();
// The notice for a human who starts the engine by hand, ending with the first prompt.
void PrintNotice();

// Every process-wide state that outlives a "new" back to what a fresh process has, so that one
// process can run RunProgram many times over (the in-process fuzzer). The random keys are read
// again by the next "new"; input, output and the clock are the caller's.
void ResetProgramState();

// Start-up, the front end's loop and the allocation counters; returns the exit status.
int RunProgram(int count, char** arguments);
