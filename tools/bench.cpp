// zorvani-bench [DEPTH]: searches a fixed list of positions to a fixed depth and prints the node
// count of each and the total. The total is the engine's signature: any change of search
// behaviour changes it, a pure speed-up does not. Every position gets keys from a fixed seed in
// a private directory (a random.tab lying in the caller's directory cannot change them) and a
// fresh transposition table, so the count depends on nothing but the code.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_positions.h"
#include "board/move_text.h"
#include "board/board.h"
#include "position/init_engine.h"
#include "position/setup.h"
#include "position/hash_keys.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/time_control.h"
#include "tables/transposition.h"
#include "xboard/thinking_output.h"

namespace {

constexpr int DefaultDepth = 5;
// Standard output goes to /dev/null while the engine searches, so only the bench's own lines
// reach the caller.
int Silence() {
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int sink = open("/dev/null", O_WRONLY);
    if (saved < 0 || sink < 0) {
        perror("zorvani-bench");
        exit(1);
    }
    dup2(sink, STDOUT_FILENO);
    close(sink);
    return saved;
}

void Restore(int saved) {
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

} // namespace

int main(int argc, char** argv) {
    int depth = DefaultDepth;
    if (argc > 1) {
        char* end = nullptr;
        const long value = strtol(argv[1], &end, 10);
        if (*end != '\0' || value < 1 || value > 30) {
            fprintf(stderr, "usage: zorvani-bench [DEPTH 1-30]\n");
            return 2;
        }
        depth = static_cast<int>(value);
    }

    char directory[] = "/tmp/zorvani-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
        perror("zorvani-bench");
        return 1;
    }

    SetSearchReport(&XboardReport());
    const int count = static_cast<int>(sizeof benchPositions / sizeof benchPositions[0]);
    uint64_t totalNodes = 0;
    int64_t totalMs = 0;
    for (int i = 0; i < count; ++i) {
        const int saved = Silence();
        UseFixedKeySeed(benchKeySeed);
        InitEngine();
        std::string error;
        const bool loaded = LoadFen(benchPositions[i].fen, &error);
        InitTables();
        showThinking = 1;
        showProgress = 0;
        moveNowRequested = 0;
        timeBudget = DepthOnlyBudget;
        Move best{};
        int16_t score = 0;
        const int64_t started = ReadMilliseconds();
        if (loaded) FindBestMove(static_cast<int8_t>(depth), &best, &score);
        const int64_t elapsed = ReadMilliseconds() - started;
        char text[8] = "";
        if (loaded) FormatMove(best, text);
        remove("random.tab");
        Restore(saved);
        if (!loaded) {
            fprintf(stderr, "zorvani-bench: %s: %s\n", benchPositions[i].name, error.c_str());
            return 1;
        }
        totalNodes += nodes;
        totalMs += elapsed;
        printf("%2d %-15s depth %2d %10llu nodes %8.3f s  best %s score %6d\n", i + 1,
               benchPositions[i].name, depth, static_cast<unsigned long long>(nodes),
               static_cast<double>(elapsed) / 1000.0, text, score);
    }
    ReleaseTable();
    if (chdir("/") == 0) rmdir(directory);

    const uint64_t rate = totalMs > 0 ? totalNodes * 1000 / static_cast<uint64_t>(totalMs) : 0;
    printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(totalNodes));
    printf("Nodes/second: %llu\n", static_cast<unsigned long long>(rate));
    return 0;
}
