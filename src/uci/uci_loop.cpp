#include "uci/uci_loop.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/console.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/version.h"
#include "platform/words.h"
#include "position/make_move.h"
#include "position/setup.h"
#include "search/driver.h"
#include "search/game.h"
#include "search/threads.h"
#include "search/search.h"
#include "search/time_control.h"
#include "tables/transposition.h"
#include "uci/uci_move.h"
#include "uci/uci_report.h"

namespace {

using Words = std::vector<std::string>;

// The table widths the engine offers, as the -hash options name them; 20 bytes an entry.
constexpr int32_t tableWidths[] = {16, 17, 18, 19, 20, 22, 23};
constexpr int64_t TableEntryBytes = 20;
constexpr int32_t DefaultTableWidth = 19;

// The search never goes deeper than 30 plies; a larger depth just means "as deep as it goes".
constexpr int64_t DeepestDepthLimit = 127;
// The depth limit of a search that the clock ends, as with the xboard clock commands.
constexpr int8_t TimedDepthLimit = 32;

// Milliseconds the GUI and the way to it take from each move ("Move Overhead"): they come off
// every budget and limit, so the move reaches the GUI's clock in time.
constexpr int64_t DefaultMoveOverheadMs = 10;
constexpr int64_t LargestMoveOverheadMs = 5000;
int64_t moveOverheadMs = DefaultMoveOverheadMs;

bool hashIsFixed = false;
int32_t wantedTableWidth = 0; // from "setoption name Hash"; 0 while none was given
bool engineSetUp = false;     // a new game has prepared the keys, the board and the table
bool positionReady = false;   // the last "position" was sound
int16_t searchScore = 0;
// The most lines "setoption name MultiPV" may ask for.
constexpr int64_t MostLines = 64;

int64_t TableMegabytes(int32_t width) {
    return (int64_t{1} << width) * TableEntryBytes >> 20;
}

// The range the Hash option announces: the largest table's size at the top.
constexpr int64_t HashMinMegabytes = 1;
int64_t HashMaxMegabytes() {
    return TableMegabytes(tableWidths[std::size(tableWidths) - 1]);
}

int32_t LiveTableWidth() {
    return requestedTtBits != 0 ? requestedTtBits : DefaultTableWidth;
}

void StartNewGame() {
    if (!hashIsFixed && wantedTableWidth != 0) requestedTtBits = wantedTableWidth;
    NewGame();
    searchScore = 0;
    engineSetUp = true;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// ---- The commands; each gets the words after its own. ----

void UciCommand(const Words&) {
    printf("id name Zorvani %s\n", EngineVersion);
    fputs("id author Kelvorn\n", stdout);
    const int64_t defaultMegabytes = hashIsFixed ? TableMegabytes(LiveTableWidth()) : 10;
    printf("option name Hash type spin default %lld min %lld max %lld\n",
           static_cast<long long>(defaultMegabytes > 0 ? defaultMegabytes : 1),
           static_cast<long long>(HashMinMegabytes), static_cast<long long>(HashMaxMegabytes()));
    fputs("option name Clear Hash type button\n", stdout);
    printf("option name Move Overhead type spin default %lld min 0 max %lld\n",
           static_cast<long long>(DefaultMoveOverheadMs),
           static_cast<long long>(LargestMoveOverheadMs));
    printf("option name Threads type spin default 1 min 1 max %d\n", MaxSearchThreads());
    fputs("option name Ponder type check default false\n", stdout);
    printf("option name MultiPV type spin default 1 min 1 max %lld\n",
           static_cast<long long>(MostLines));
    fputs("uciok\n", stdout);
}

void DebugCommand(const Words& words) {
    if (words.empty()) return;
    if (words[0] == "on") uciDebug = true;
    if (words[0] == "off") uciDebug = false;
}

void IsReadyCommand(const Words&) {
    fputs("readyok\n", stdout);
}

void SetOptionCommand(const Words& words) {
    // setoption name <id...> [value <x...>]; the id may hold blanks, and its case is free.
    if (words.empty() || words[0] != "name") return;
    std::string name;
    size_t i = 1;
    for (; i < words.size() && words[i] != "value"; ++i)
        name += (name.empty() ? "" : " ") + words[i];
    std::string value;
    for (++i; i < words.size(); ++i)
        value += (value.empty() ? "" : " ") + words[i];

    if (EqualsIgnoringCase(name, "Hash")) {
        int64_t megabytes = 0;
        // One word, a number: "64 MB" is no size. A number beyond the announced range, however
        // large, takes its nearest end.
        if (value.find(' ') != std::string::npos ||
            !ReadNumberInRange(value.c_str(), HashMinMegabytes, HashMaxMegabytes(), &megabytes)) {
            printf("info string bad Hash value '%s'\n", value.c_str());
            return;
        }
        if (hashIsFixed) {
            fputs("info string the table size is fixed by the command line\n", stdout);
            return;
        }
        wantedTableWidth = HashWidthForMegabytes(megabytes);
        // The table is made (its memory written) here, where the GUI waits for "readyok", and
        // not by the next search, which would pay for it out of its time.
        if (!engineSetUp) {
            StartNewGame();
        } else if (wantedTableWidth != LiveTableWidth()) {
            requestedTtBits = wantedTableWidth;
            InitTables();
        }
    } else if (EqualsIgnoringCase(name, "Move Overhead")) {
        int64_t ms = 0;
        // Beyond the range, however far, the nearest end holds.
        if (value.find(' ') != std::string::npos ||
            !ReadNumberInRange(value.c_str(), 0, LargestMoveOverheadMs, &ms)) {
            printf("info string bad Move Overhead value '%s'\n", value.c_str());
            return;
        }
        moveOverheadMs = ms;
    } else if (EqualsIgnoringCase(name, "Threads")) {
        int64_t threads = 0;
        // Beyond the range, however far, the nearest end holds.
        if (value.find(' ') != std::string::npos ||
            !ReadNumberInRange(value.c_str(), 1, MaxSearchThreads(), &threads)) {
            printf("info string bad Threads value '%s'\n", value.c_str());
            return;
        }
        // Takes effect at the next search; the table stays as it is.
        SetSearchThreads(static_cast<int>(threads));
    } else if (EqualsIgnoringCase(name, "Clear Hash")) {
        if (engineSetUp) InitTables();
    } else if (EqualsIgnoringCase(name, "Ponder")) {
        // The GUI decides when to send "go ponder"; the option only tells the engine that it
        // may, and the engine's time rule is the same either way.
        if (!EqualsIgnoringCase(value, "true") && !EqualsIgnoringCase(value, "false")) {
            printf("info string bad Ponder value '%s'\n", value.c_str());
        }
    } else if (EqualsIgnoringCase(name, "MultiPV")) {
        int64_t lines = 0;
        if (value.find(' ') != std::string::npos || !ReadNumber(value.c_str(), &lines) ||
            lines < 1 || lines > MostLines) {
            printf("info string bad MultiPV value '%s'\n", value.c_str());
            return;
        }
        SetMultiPv(static_cast<int>(lines));
    } else {
        printf("info string no option '%s'\n", name.c_str());
    }
}

void NewGameCommand(const Words&) {
    StartNewGame();
    positionReady = false;
}

// The moves of a "position" command, played from the position just set up.
bool PlayMoves(const Words& words, size_t first) {
    for (size_t i = first; i < words.size(); ++i) {
        Move move{};
        if (gamePly >= MaxGamePly) {
            fputs("info string too many moves, no position\n", stdout);
            return false;
        }
        if (!FindUciMove(words[i].c_str(), &move)) {
            printf("info string illegal move '%s', no position\n", words[i].c_str());
            return false;
        }
        MakeMove(move);
    }
    return true;
}

void PositionCommand(const Words& words) {
    positionReady = false;
    if (!engineSetUp) StartNewGame();
    size_t i = 0;
    if (i < words.size() && words[i] == "startpos") {
        // The start position exactly as a new game places it: the same piece-list order (the
        // move order) and the same key.
        ClearBoard();
        SetStartPosition();
        ++i;
    } else if (i < words.size() && words[i] == "fen") {
        std::string fen;
        for (++i; i < words.size() && words[i] != "moves"; ++i)
            fen += (fen.empty() ? "" : " ") + words[i];
        std::string error;
        if (!LoadFen(fen, &error)) {
            printf("info string bad FEN '%s': %s, no position\n", fen.c_str(), error.c_str());
            return;
        }
    } else {
        fputs("info string position needs startpos or fen, no position\n", stdout);
        return;
    }
    if (i < words.size() && words[i] == "moves") {
        if (!PlayMoves(words, i + 1)) return;
    }
    positionReady = true;
}

constexpr int64_t NotGiven = std::numeric_limits<int64_t>::min();

struct GoLimits {
    int64_t whiteMs = NotGiven;
    int64_t blackMs = NotGiven;
    int64_t whiteIncMs = NotGiven;
    int64_t blackIncMs = NotGiven;
    int64_t movesToGo = NotGiven;
    int64_t moveMs = NotGiven;
    int64_t depth = NotGiven;
    int64_t nodes = NotGiven;
    int64_t mate = NotGiven;
    bool infinite = false;
    bool ponder = false;
    Words searchMoves; // the words after "searchmoves", up to the next word of "go"
};

bool IsGoWord(const std::string& word) {
    static const char* const goWords[] = {"searchmoves", "ponder", "wtime",     "btime",
                                          "winc",        "binc",   "movestogo", "depth",
                                          "nodes",       "mate",   "movetime",  "infinite"};
    for (const char* goWord : goWords) {
        if (word == goWord) return true;
    }
    return false;
}

GoLimits ReadGoLimits(const Words& words) {
    GoLimits limits;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "infinite" || word == "ponder") {
            (word == "infinite" ? limits.infinite : limits.ponder) = true;
            continue;
        }
        if (word == "searchmoves") {
            for (; i + 1 < words.size() && !IsGoWord(words[i + 1]); ++i)
                limits.searchMoves.push_back(words[i + 1]);
            continue;
        }
        int64_t* target = nullptr;
        if (word == "wtime") target = &limits.whiteMs;
        if (word == "btime") target = &limits.blackMs;
        if (word == "winc") target = &limits.whiteIncMs;
        if (word == "binc") target = &limits.blackIncMs;
        if (word == "movestogo") target = &limits.movesToGo;
        if (word == "movetime") target = &limits.moveMs;
        if (word == "depth") target = &limits.depth;
        if (word == "nodes") target = &limits.nodes;
        if (word == "mate") target = &limits.mate;
        int64_t value = 0;
        if (i + 1 < words.size() && ReadNumber(words[i + 1].c_str(), &value)) {
            if (target != nullptr) *target = value;
            ++i;
        }
    }
    return limits;
}

// Lines that arrive after an infinite or ponder search has ended on its own wait until "stop"
// (or "ponderhit"); the protocol wants the best move only then.
void WaitForStop() {
    std::vector<std::string> later;
    std::string line;
    while (!UciStopSeen() && !UciPonderHitSeen() && ReadLongInputLine(&line)) {
        const LineDuringSearch action = HandleLineDuringSearch(line.c_str());
        if (action == StopLine) break;
        if (action == LaterLine) later.push_back(line);
    }
    for (const std::string& kept : later)
        KeepLongInputLine(kept);
}

// The search's expected reply to its move, when it is a legal move after it.
bool FindPonderMove(const Move& move, Move* reply) {
    if (move.from == 0 || expectedReply.from == 0) return false;
    MakeMoveWithoutText(move);
    const bool legal = IsLegalMove(expectedReply);
    UnmakeMove();
    *reply = expectedReply;
    return legal;
}

// The moves of "searchmoves" that are legal here become the root move filter of the search;
// none (or no "searchmoves") searches them all.
void SetSearchMoves(const Words& words) {
    std::vector<Move> moves;
    for (const std::string& word : words) {
        Move move{};
        if (FindUciMove(word.c_str(), &move)) {
            moves.push_back(move);
        } else {
            printf("info string searchmoves: no legal move '%s'\n", word.c_str());
        }
    }
    if (moves.empty()) {
        ClearRootMoveFilter();
    } else {
        SetRootMoveFilter(moves.data(), static_cast<int>(moves.size()));
    }
}

void PrintBestMove(const Move& move) {
    char text[UciMoveTextSize] = "0000";
    Move reply{};
    if (FindPonderMove(move, &reply)) {
        char replyText[UciMoveTextSize];
        FormatCoordinateMove(move, text);
        FormatCoordinateMove(reply, replyText);
        printf("bestmove %s ponder %s\n", text, replyText);
        return;
    }
    // The engine's move count stays 0 here. It exists for the endgame switch, which a set-up
    // fires once the engine has played 30 moves; xboard runs one process a game and sets a game
    // up once, but a UCI GUI sets the whole game up again before every move and keeps the
    // process for game after game: counting would switch to endgame values at the 32nd move of
    // the first game and keep them for every later one.
    if (move.from != 0) FormatCoordinateMove(move, text);
    printf("bestmove %s\n", text);
}

// Sets the time, depth and node limits of a search from the words of "go"; returns the depth
// limit. *bounded: some limit ends the search without a "stop".
int8_t SetSearchLimits(const GoLimits& limits, bool* bounded) {
    // A GUI that sends only one clock means it for the side to move.
    int64_t clockMs = sideToMove == White ? limits.whiteMs : limits.blackMs;
    const bool ownClock = clockMs != NotGiven;
    if (clockMs == NotGiven) clockMs = sideToMove == White ? limits.blackMs : limits.whiteMs;
    // The increment goes with the clock used.
    const bool whiteClock = (sideToMove == White) == ownClock;
    const int64_t incrementMs = whiteClock ? limits.whiteIncMs : limits.blackIncMs;
    int8_t depthLimit = static_cast<int8_t>(DeepestDepthLimit);
    if (!limits.infinite && limits.moveMs != NotGiven) {
        // "movetime" is the xboard "st" in milliseconds: the whole time is the budget, and the
        // hard limit keeps back what the answer needs to reach the GUI in time.
        const int32_t moveMs =
            static_cast<int32_t>(limits.moveMs > DepthOnlyBudget ? DepthOnlyBudget
                                 : limits.moveMs < 0             ? 0
                                                                 : limits.moveMs);
        UsePlan(LessOverhead(PlanForMoveTime(moveMs), moveOverheadMs));
        depthLimit = TimedDepthLimit;
    } else if (!limits.infinite && clockMs != NotGiven) {
        ClockState clock;
        clock.remainingMs = clockMs;
        clock.incrementMs = incrementMs == NotGiven ? 0 : incrementMs;
        clock.movesToGo = limits.movesToGo == NotGiven || limits.movesToGo < 0 ? 0
                          : limits.movesToGo > 1000000 ? 1000000
                                                       : static_cast<int32_t>(limits.movesToGo);
        UseClock(clock, moveOverheadMs);
        depthLimit = TimedDepthLimit;
    } else {
        UseNoTimeLimit();
    }
    int64_t depth = limits.depth;
    if (limits.mate != NotGiven) {
        // A mate in N moves lies 2N - 1 plies deep; "mate" alone must not search for ever.
        const int64_t moves = limits.mate > DeepestDepthLimit ? DeepestDepthLimit : limits.mate;
        const int64_t plies = 2 * moves - 1;
        if (depth == NotGiven || plies < depth) depth = plies;
    }
    if (depth != NotGiven) {
        // A depth below 1 asks for the shallowest search, not for no limit at all.
        if (depth < 1) depth = 1;
        depthLimit = static_cast<int8_t>(depth > DeepestDepthLimit ? DeepestDepthLimit : depth);
    }
    // A node limit of 0 would mean none: the smallest limit is one node.
    searchNodeLimit = 0;
    if (limits.nodes != NotGiven) {
        searchNodeLimit = limits.nodes < 1            ? 1
                          : limits.nodes > UINT32_MAX ? UINT32_MAX
                                                      : static_cast<uint32_t>(limits.nodes);
    }
    *bounded = !limits.infinite && (limits.moveMs != NotGiven || clockMs != NotGiven ||
                                    depth != NotGiven || limits.nodes != NotGiven);
    return depthLimit;
}

void GoCommand(const Words& words) {
    const GoLimits limits = ReadGoLimits(words);
    if (!positionReady) {
        fputs("bestmove 0000\n", stdout);
        return;
    }
    showThinking = 1;
    showProgress = 0;
    moveNowRequested = 0;
    SetSearchMoves(limits.searchMoves);
    Move move{};

    if (limits.ponder) {
        // The opponent's time: no limit until "stop", which wants the best move found, or
        // "ponderhit", after which the engine's own search starts under the limits of this
        // "go", its clock running from then, with the table the ponder search has filled.
        UseNoTimeLimit();
        searchNodeLimit = 0;
        StartUciSearch(true, true);
        FindBestMove(static_cast<int8_t>(DeepestDepthLimit), &move, &searchScore);
        WaitForStop();
        if (!UciPonderHitSeen()) {
            ClearRootMoveFilter();
            PrintBestMove(move);
            return;
        }
        move = Move{};
    }

    bool bounded = false;
    const int8_t depthLimit = SetSearchLimits(limits, &bounded);
    StartUciSearch(!bounded);
    FindBestMove(depthLimit, &move, &searchScore);
    searchNodeLimit = 0;
    if (limits.infinite) WaitForStop();
    ClearRootMoveFilter();
    PrintBestMove(move);
}

void QuitCommand(const Words&) {
    EndProcess(0);
}

void NoCommand(const Words&) {}

struct Command {
    const char* word;
    void (*run)(const Words& rest);
};

const Command commands[] = {
    {"uci", UciCommand},           {"debug", DebugCommand},
    {"isready", IsReadyCommand},   {"setoption", SetOptionCommand},
    {"register", NoCommand},       {"ucinewgame", NewGameCommand},
    {"position", PositionCommand}, {"go", GoCommand},
    {"stop", NoCommand},           {"ponderhit", NoCommand},
    {"quit", QuitCommand},
};

} // namespace

int32_t HashWidthForMegabytes(int64_t megabytes) {
    int32_t chosen = tableWidths[0];
    for (int32_t width : tableWidths) {
        // The table's size in whole MiB, rounded up, so that no size in bytes is multiplied out
        // of the 64-bit range.
        constexpr int64_t MiB = int64_t{1} << 20;
        const int64_t needed = ((int64_t{1} << width) * TableEntryBytes + MiB - 1) / MiB;
        if (megabytes >= needed) chosen = width;
    }
    return chosen;
}

void ResetUci() {
    // The UCI loop's sink stays in place to the end of its process; a fresh run starts without.
    SetConsoleSink(nullptr);
    hashIsFixed = false;
    wantedTableWidth = 0;
    moveOverheadMs = DefaultMoveOverheadMs;
    engineSetUp = false;
    positionReady = false;
    searchScore = 0;
    SetMultiPv(1);
    ClearRootMoveFilter();
    ResetUciReport();
}

bool IsUciCommand(const char* line) {
    const Words words = SplitWords(line);
    return !words.empty() && words[0] == "uci";
}

void HandleUciLine(const char* line) {
    const Words words = SplitWords(line);
    const size_t at = FindCommandWord(words);
    if (at == words.size()) return;
    const Words rest(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
    for (const Command& command : commands) {
        if (words[at] == command.word) {
            command.run(rest);
            return;
        }
    }
}

void UciLoop(bool hashFixed) {
    hashIsFixed = hashFixed;
    SetConsoleSink(UciConsoleSink);
    SetSearchReport(&UciReport());
    showProgress = 0;
    // The notice left its prompt open; the GUI reads whole lines, so the answer starts on a line
    // of its own.
    fputs("\n", stdout);
    UciCommand({});
    // A GUI sends the whole game in every "position": the lines are read whole.
    std::string line;
    while (ReadLongInputLine(&line))
        HandleUciLine(line.c_str());
}
