#include "app/program.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "xboard/command_loop.h"
#include "board/board.h"
#include "platform/input.h"
#include "platform/words.h"
#include "position/setup.h"
#include "search/driver.h"
#include "search/report.h"
#include "search/threads.h"
#include "search/time_control.h"
#include "tables/lines.h"
#include "tables/transposition.h"
#include "uci/uci_loop.h"
#include "xboard/thinking_output.h"

void OnInterrupt(int signalNumber) {
    // Some systems reset a handler to the default after one delivery; installing it again keeps
    // every later interrupt harmless too.
    signal(signalNumber, OnInterrupt);
}

namespace {

struct HashOption {
    const char* word;
    int32_t width;
};

// The option names count megabytes, roughly; 32 MB asks for one bit less than 22 MB.
constexpr HashOption hashOptions[] = {
    {"-hash-3", 16},  {"-hash-6", 17},  {"-hash-12", 18},  {"-hash-22", 20},
    {"-hash-32", 19}, {"-hash-82", 22}, {"-hash-164", 23},
};

} // namespace

int32_t HashOptionWidth(const char* argument) {
    for (const HashOption& option : hashOptions) {
        if (strcmp(argument, option.word) == 0) return option.width;
    }
    return 0;
}

void ReadOptions(int count, char** arguments) {
    for (int i = 1; i < count; i++) {
        // "-threads N": the searching threads, as xboard's "cores" or UCI's Threads set them.
        if (strcmp(arguments[i], "-threads") == 0 && i + 1 < count) {
            int64_t threads = 0;
            if (ReadNumberInRange(arguments[i + 1], INT64_MIN, INT64_MAX, &threads) &&
                threads >= 1) {
                SetSearchThreads(threads > MaxSearchThreads() ? MaxSearchThreads()
                                                              : static_cast<int>(threads));
                ++i;
            }
            continue;
        }
        int32_t width = HashOptionWidth(arguments[i]);
        if (width == 0) continue;  // unknown arguments are ignored without a word
        requestedTtBits = width;
        memoryCommandEnabled = 0;
    }
}

void PrintBanner() {
    printf("\nZorvani chess engine v%s\n", EngineVersion);
    fputs("------------------------------\n", stdout);
    fputs("Written by Kelvorn, for Winboard and xboard\n", stdout);
}

void PrintNotice() {
    fputs("\n--------\n", stdout);
    fputs("\nThis version of Zorvani is Winboard only!.\n", stdout);
    fputs("\nIt must be loaded into a Winboard compatible\n", stdout);
    fputs("\nchess gui interface.\n\n", stdout);
    fputs("Type 'quit' or 'exit' to terminate\n\n", stdout);
    fputs("\n> ", stdout);
}

void ResetProgramState() {
    ResetCommandLoop();
    ResetUci();
    ResetSearchFlags();
    ResetTimeControl();
    ResetLines();
    ResetTables();
    ResetSetup();
    ResetBoardState();
}

int RunProgram(int count, char** arguments) {
    engineSide = Black;
    // No buffer on the output: every answer reaches the GUI the moment it is printed. Input is
    // read through platform/input's own buffer, never through stdio.
    setvbuf(stdout, nullptr, _IONBF, 0);
    signal(SIGINT, OnInterrupt);
    SetSearchReport(&XboardReport());
    ReadOptions(count, arguments);
    PrintBanner();
    showProgress = 1;
    PrintNotice();
    // The first line picks the protocol. "uci" is no xboard command, so a process that starts
    // with it speaks UCI to its end; any other line goes back to the input, and the xboard loop
    // reads it as its first line, exactly as if nothing had looked at it.
    // Empty lines before it change nothing in either protocol.
    char firstLine[MaxInputLine + 1];
    bool read = ReadInputLine(firstLine);
    while (read && firstLine[0] == '\n') read = ReadInputLine(firstLine);
    if (read) {
        if (IsUciCommand(firstLine)) {
            UciLoop(memoryCommandEnabled == 0);
            PrintAllocationCounts();
            return 0;
        }
        KeepInputLine(firstLine);
    }
    CommandLoop();
    PrintAllocationCounts();
    return 0;
}
