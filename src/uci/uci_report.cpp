/*
 * Turns what the search and the core report into UCI text on standard output, and handles the
 * input that arrives while a search runs. StartUciSearch must set the flags before each search;
 * from then on PollInput feeds waiting lines to HandleLineDuringSearch, which latches a stop or a
 * ponder hit in flags that the poll and the query functions read. Search events reach the single
 * report object, while the core's free text takes a separate path through UciConsoleSink, which
 * joins fragments into lines before they are filtered.
 */
#include "uci/uci_report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "eval/score.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/words.h"
#include "search/time_control.h"
#include "uci/uci_move.h"

bool uciDebug = false;

namespace {

bool searchUnbounded = false;
// Latched until the next StartUciSearch or a reset, so every later poll of the same search also
// answers true.
bool stopSeen = false;
bool pondering = false;
bool ponderHitSeen = false;

// A word missing here is not seen as a command: during a search, a line with no listed word is
// dropped instead of being kept for the loop.
const char* const commandWords[] = {
    "uci",      "debug", "isready", "setoption", "register", "ucinewgame",
    "position", "go",    "stop",    "ponderhit", "quit",
};

// Nodes per second; zero or negative time gives 0 instead of a division by zero. 50000 nodes in
// 250 ms give 200000.
unsigned long long Rate(uint64_t nodes, int64_t elapsedMs) {
    if (elapsedMs <= 0) return 0;
    return static_cast<unsigned long long>(nodes * 1000 / static_cast<uint64_t>(elapsedMs));
}

// " score cp X" or " score mate N", mate counted in moves, negative when the side to move is
// the one mated.
void PrintScore(int16_t score) {
    if (score >= MateThreshold || score <= -MateThreshold) {
        const int absolute = score > 0 ? score : -score;
        // The distance to MateScore is in plies, and adding 1 rounds it up to whole moves: a
        // distance of 3 gives (3 + 1) / 2 = 2, and a distance of 2 on the losing side gives 1,
        // printed as -1.
        const int moves = (MateScore - absolute + 1) / 2;
        printf(" score mate %d", score > 0 ? moves : -moves);
        return;
    }
    printf(" score cp %d", static_cast<int>(score));
}

void PrintLine(const PathMove* line) {
    if (line == nullptr) return;
    fputs(" pv", stdout);
    for (const PathMove* node = line; node != nullptr; node = node->next) {
        char text[UciMoveTextSize];
        FormatCoordinateMove(node->move, text);
        printf(" %s", text);
    }
}

class UciSearchReport final : public SearchReport {
  public:
    void Thinking(const ThinkingReport& report) override {
        printf("info depth %d", static_cast<int>(report.depth));
        // Zero means no line number, so the field is left out.
        if (report.multiPv != 0) printf(" multipv %d", static_cast<int>(report.multiPv));
        PrintScore(report.score);
        if (report.kind == FailHighLine) fputs(" lowerbound", stdout);
        if (report.kind == FailLowLine) fputs(" upperbound", stdout);
        const int64_t ms = report.elapsedMs > 0 ? report.elapsedMs : 0;
        printf(" time %lld nodes %lu nps %llu", static_cast<long long>(ms),
               static_cast<unsigned long>(report.nodes), Rate(report.nodes, ms));
        PrintLine(report.line);
        fputs("\n", stdout);
    }
    void RootMoveStarted(const char*, int, int) override {}
    void IterationFinished(int64_t) override {}
    void TableFill(uint32_t) override {}
    void Note(SearchNote note) override {
        if (!uciDebug) return;
        switch (note) {
        case RootPlyBeyondStamp:
            fputs("info string root ply beyond the table's age stamp\n", stdout);
            break;
        case ShortestMateFound:
            fputs("info string shortest mate found\n", stdout);
            break;
        case BestValueLoses:
            fputs("info string every move loses\n", stdout);
            break;
        }
    }
    void NoMove(bool checkmated) override {
        // The GUI sees the end of the game in the score: mated (mate 0) or a draw.
        fputs(checkmated ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n", stdout);
    }
    void Finished(const SearchStatistics& statistics) override {
        PrintFinalInfo(statistics, ThinkingMilliseconds());
    }
    bool PollInput() override {
        // Checked before reading, so lines that arrive after the stop stay unread by this poll.
        if (stopSeen || ponderHitSeen) return true;
        std::string line;
        while (ReadLongWaitingLine(&line)) {
            const LineDuringSearch action = HandleLineDuringSearch(line.c_str());
            if (action == StopLine) return true;
            // Commands such as "position" or "go" would disturb the running search, so they are
            // handed back to the input for later.
            if (action == LaterLine) KeepLongInputLine(line);
        }
        // Nobody can send "stop" any more: an infinite search would never end.
        if (searchUnbounded && InputEnded()) {
            // Latching the stop makes UciStopSeen report the end of input just like a real "stop".
            stopSeen = true;
            return true;
        }
        return false;
    }
};

UciSearchReport uciSearchReport;

// The core's text since the last line end.
std::string pendingText;

// Trims blanks at both ends first, so an indented "ERROR" still counts as a diagnostic.
void EmitCoreLine(const std::string& line) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    size_t end = line.size();
    while (end > start && IsBlank(line[end - 1]))
        --end;
    if (start == end) return;
    const std::string text = line.substr(start, end - start);
    const bool diagnostic =
        text.compare(0, 5, "ERROR") == 0 || text.compare(0, 9, "[Zorvani]") == 0;
    if (!diagnostic && !uciDebug) return;
    printf("info string %s\n", text.c_str());
}

} // namespace

size_t FindCommandWord(const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        for (const char* command : commandWords) {
            if (words[i] == command) return i;
        }
    }
    return words.size();
}

// Clears both latches, since a leftover stop would end the new search at its first poll. uciDebug
// is left alone, as it outlives a single search.
void StartUciSearch(bool unbounded, bool ponder) {
    searchUnbounded = unbounded;
    stopSeen = false;
    pondering = ponder;
    ponderHitSeen = false;
}

bool UciStopSeen() {
    return stopSeen;
}

bool UciPonderHitSeen() {
    return ponderHitSeen;
}

LineDuringSearch HandleLineDuringSearch(const char* line) {
    const std::vector<std::string> words = SplitWords(line);
    const size_t at = FindCommandWord(words);
    // With no command found, the index equals the word count; the empty string avoids reading past
    // the end and leads to the ignored case.
    const std::string command = at < words.size() ? words[at] : "";
    if (command == "stop") {
        stopSeen = true;
        return StopLine;
    }
    if (command == "isready") {
        fputs("readyok\n", stdout);
    } else if (command == "quit") {
        EndProcess(0);
    } else if (command == "debug") {
        // Arguments are counted from the command, not the line's start. A bare "debug" or any
        // other argument leaves the setting unchanged.
        if (at + 1 < words.size() && words[at + 1] == "on") uciDebug = true;
        if (at + 1 < words.size() && words[at + 1] == "off") uciDebug = false;
    } else if (command == "ponderhit" && pondering) {
        ponderHitSeen = true;
        return StopLine;
    } else if (command == "ponderhit" || command.empty()) {
        // Nothing to do: no ponder search is under way, and a line without a command is ignored.
    } else {
        return LaterLine;
    }
    return HandledLine;
}

void PrintFinalInfo(const SearchStatistics& statistics, int64_t elapsedMs) {
    if (elapsedMs < 0) elapsedMs = 0;
    printf("info time %lld nodes %lu nps %llu", static_cast<long long>(elapsedMs),
           static_cast<unsigned long>(statistics.nodes), Rate(statistics.nodes, elapsedMs));
    if (statistics.tableInUse) {
        // Both levels count; the figure was counted for the statistics anyway.
        const uint64_t entries = uint64_t{2} << statistics.tableBits;
        printf(" hashfull %llu", static_cast<unsigned long long>(
                                     uint64_t{statistics.filledEntries} * 1000 / entries));
    }
    fputs("\n", stdout);
}

SearchReport& UciReport() {
    return uciSearchReport;
}

void ResetUciReport() {
    uciDebug = false;
    searchUnbounded = false;
    stopSeen = false;
    pondering = false;
    ponderHitSeen = false;
    pendingText.clear();
}

// Text may arrive in pieces: after "ab\ncd" the line "ab" is emitted and "cd" waits for its line
// end.
void UciConsoleSink(const char* text, size_t length) {
    pendingText.append(text, length);
    size_t start = 0;
    for (;;) {
        const size_t newline = pendingText.find('\n', start);
        if (newline == std::string::npos) break;
        EmitCoreLine(pendingText.substr(start, newline - start));
        start = newline + 1;
    }
    // Removes the finished lines in one go; without a line end, start is still 0 and nothing is
    // erased.
    pendingText.erase(0, start);
}
