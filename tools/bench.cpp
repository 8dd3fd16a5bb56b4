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
constexpr uint32_t KeySeed = 20261222;

struct BenchPosition {
    const char* name;
    const char* fen;
};

// Openings, middlegames with tactics, and endgames where the search goes deep.
const BenchPosition positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"italian", "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"},
    {"sicilian", "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5"},
    {"queens-gambit", "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4"},
    {"kings-indian", "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 1 6"},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"open-centre", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 9"},
    {"tactics", "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 6 8"},
    {"attack", "2rq1rk1/pp1bppbp/3p1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 12"},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"},
    {"rooks", "2r2rk1/1p3ppp/p3pn2/8/3P4/P4N2/1P3PPP/2R2RK1 w - - 0 20"},
    {"passed-pawns", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
    {"rook-endgame", "8/5pk1/6p1/1r5p/7P/6P1/R4PK1/8 w - - 0 40"},
    {"king-and-pawn", "8/8/8/4k3/8/8/4PK2/8 w - - 0 1"},
    {"promotion-race", "8/1P6/8/8/8/8/5kp1/3K4 w - - 0 1"},
    {"queen-vs-rook", "8/8/8/3k4/8/3r4/8/3QK3 w - - 0 1"},
};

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
    const int count = static_cast<int>(sizeof positions / sizeof positions[0]);
    uint64_t totalNodes = 0;
    int64_t totalMs = 0;
    for (int i = 0; i < count; ++i) {
        const int saved = Silence();
        UseFixedKeySeed(KeySeed);
        InitEngine();
        std::string error;
        const bool loaded = LoadFen(positions[i].fen, &error);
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
            fprintf(stderr, "zorvani-bench: %s: %s\n", positions[i].name, error.c_str());
            return 1;
        }
        totalNodes += nodes;
        totalMs += elapsed;
        printf("%2d %-15s depth %2d %10lu nodes %8.3f s  best %s score %6d\n", i + 1,
               positions[i].name, depth, static_cast<unsigned long>(nodes),
               static_cast<double>(elapsed) / 1000.0, text, score);
    }
    ReleaseTable();
    if (chdir("/") == 0) rmdir(directory);

    const uint64_t rate = totalMs > 0 ? totalNodes * 1000 / static_cast<uint64_t>(totalMs) : 0;
    printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(totalNodes));
    printf("Nodes/second: %llu\n", static_cast<unsigned long long>(rate));
    return 0;
}
