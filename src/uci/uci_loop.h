// uci/uci_loop.h — the conversation with a GUI over UCI: the engine's identity and options, the
// position the GUI sets up, and one search per "go" with its limits, answered by "bestmove".
#pragma once

#include <cstdint>

// Table width (log2 of the entry count) for "setoption name Hash value N": the largest of the
// engine's table sizes that fits in N MiB, the smallest one when none does.
int32_t HashWidthForMegabytes(int64_t megabytes);

// Speaks UCI from the "uci" command on: answers it, then reads and runs lines until the end of
// the input ("quit" ends the process). hashFixed: a -hash option on the command line chose the
// table, and "setoption name Hash" leaves it alone.
void UciLoop(bool hashFixed);

// Runs one line as the loop does (for tests and the loop itself).
void HandleUciLine(const char* line);

// Whether a line is the "uci" command that switches a fresh process to UCI.
bool IsUciCommand(const char* line);

// The loop's options and set-up state, and the report's, as a fresh process has them. For the
// in-process fuzzer, which runs many sessions in one process.
void ResetUci();
