// tools/perft.cpp — zorvani-perft: counts the leaves of the legal move tree with the engine's own
// generators and make/unmake, for comparison with published counts.
//
//   zorvani-perft [--divide] [--full] [--check] DEPTH [FEN]
//
// Without a FEN the start position is used. The last ply is counted without making its moves
// unless --full is given; --check verifies the position's invariants at every node. --divide
// prints one line per root move ("e2e4: 600") and an empty line. The last line is always
// "Nodes searched: N"; time and speed go to standard error. Bad arguments: exit status 2.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "position/consistency.h"
#include "board/movegen.h"
#include "position/perft.h"
#include "eval/eval_tables.h"
#include "position/init_engine.h"
#include "position/setup.h"
#include "position/hash_keys.h"
#include "position/make_move.h"

namespace {

constexpr int MaxPerftDepth = 30;

void Usage(const char* message) {
    fprintf(stderr, "zorvani-perft: %s\n", message);
    fprintf(stderr, "usage: zorvani-perft [--divide] [--full] [--check] DEPTH [FEN]\n");
    exit(2);
}

// Removes the directory and the files the set-up left in it (random.tab and its kin).
void RemoveDirectory(const char* path) {
    if (DIR* dir = opendir(path)) {
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            const std::string file = std::string(path) + "/" + entry->d_name;
            unlink(file.c_str());
        }
        closedir(dir);
    }
    rmdir(path);
}

// The engine's set-up talks on standard output (the board clear's empty line, the key file's
// messages) and writes random.tab into the current directory. Keep both out of the tool's
// output and the user's directory: run it with stdout on /dev/null inside a temporary directory,
// with a fixed key seed.
bool SetUpPosition(const std::string& fen, std::string* error) {
    char pattern[] = "/tmp/zorvani-perft-XXXXXX";
    const char* dir = mkdtemp(pattern);
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (dir == nullptr || home < 0 || chdir(dir) != 0) {
        *error = "cannot create a temporary directory";
        return false;
    }
    fflush(stdout);
    const int savedOut = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (savedOut >= 0 && null >= 0) dup2(null, 1);

    UseFixedKeySeed(20261222);
    InitEngine();
    bool ok = fen.empty() || LoadFen(fen, error);
    BuildEvalTables();  // full placement counts, so the sum checks compare real figures
    SetConsistencyBaseline();

    fflush(stdout);
    if (savedOut >= 0) {
        dup2(savedOut, 1);
        close(savedOut);
    }
    if (null >= 0) close(null);
    if (fchdir(home) != 0) ok = false;
    close(home);
    RemoveDirectory(dir);
    return ok;
}

std::string CoordinateText(const Move& m) {
    static const char promotionLetters[] = "nbrq";
    char text[8];
    int n = snprintf(text, sizeof text, "%c%d%c%d", 'a' + FileOf(m.from) - 1, RankOf(m.from),
                     'a' + FileOf(m.to) - 1, RankOf(m.to));
    if (m.flags & Promotion) {
        const int kind = (m.promotion & Knight) ? 0 : (m.promotion & Bishop) ? 1
                       : (m.promotion & Rook)   ? 2 : 3;
        text[n++] = promotionLetters[kind];
        text[n] = '\0';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool divide = false, full = false, check = false;
    int arg = 1;
    for (; arg < argc && strncmp(argv[arg], "--", 2) == 0; arg++) {
        if (strcmp(argv[arg], "--divide") == 0)
            divide = true;
        else if (strcmp(argv[arg], "--full") == 0)
            full = true;
        else if (strcmp(argv[arg], "--check") == 0)
            check = true;
        else
            Usage((std::string("unknown option ") + argv[arg]).c_str());
    }
    if (arg >= argc) Usage("missing DEPTH");
    char* end = nullptr;
    const long depth = strtol(argv[arg], &end, 10);
    if (end == argv[arg] || *end != '\0' || depth < 0 || depth > MaxPerftDepth)
        Usage((std::string("bad depth '") + argv[arg] + "' (0 to " +
               std::to_string(MaxPerftDepth) + ")").c_str());
    // The FEN may come as one argument or as its six fields.
    std::string fen;
    for (arg++; arg < argc; arg++) fen += (fen.empty() ? "" : " ") + std::string(argv[arg]);

    std::string error;
    if (!SetUpPosition(fen, &error)) {
        fprintf(stderr, "zorvani-perft: bad FEN '%s': %s\n", fen.c_str(), error.c_str());
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    const int plies = static_cast<int>(depth);
    uint64_t total = 0;
    bool ok = true;
    std::string fault;
    if (!divide || plies == 0) {
        if (check)
            ok = CheckedPerft(plies, &total, &fault);
        else
            total = Perft(plies, full);
    } else {
        ok = !check || PositionIsConsistent(&fault);
        Move* list = nullptr;
        uint8_t count = 0;
        if (ok) GenerateMoves(&list, &count);
        for (int i = 0; i < count && ok; i++) {
            uint64_t nodes = 0;
            PositionSnapshot before;
            TakeSnapshot(&before);
            const Colour mover = sideToMove;
            MakeMove(list[i]);
            if (!check) {
                nodes = Perft(plies - 1, full);
            } else if (IsAttacked(kingSquare[mover], sideToMove)) {
                fault = "the move leaves its own king in check";
                ok = false;
            } else {
                ok = CheckedPerft(plies - 1, &nodes, &fault);
            }
            UnmakeMove();
            if (ok && check && !SnapshotMatches(before, &fault)) {
                fault = "takeback differs: " + fault;
                ok = false;
            }
            if (!ok) {
                fault = CoordinateText(list[i]) + " " + fault;
                break;
            }
            printf("%s: %llu\n", CoordinateText(list[i]).c_str(),
                   static_cast<unsigned long long>(nodes));
            total += nodes;
        }
        if (count != 0) FreeMoveList(list);
        if (ok) printf("\n");
    }
    if (!ok) {
        printf("Invariant broken: %s\n", fault.c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("Nodes searched: %llu\n", static_cast<unsigned long long>(total));
    fprintf(stderr, "Time: %.3f s, %.0f nodes/s\n", seconds, seconds > 0 ? total / seconds : 0.0);
    return 0;
}
