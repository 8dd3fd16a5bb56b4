#include "xboard/command_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "xboard/analyze.h"
#include "xboard/edit.h"
#include "xboard/engine_turn.h"
#include "xboard/game_clock.h"
#include "xboard/ponder.h"
#include "xboard/root_moves.h"
#include "xboard/search_input.h"
#include "platform/version.h"
#include "xboard/takeback.h"
#include "xboard/user_move.h"
#include "board/board.h"
#include "platform/console.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/words.h"
#include "position/make_move.h"
#include "position/setup.h"
#include "search/driver.h"
#include "search/game.h"
#include "search/threads.h"
#include "search/time_control.h"
#include "tables/transposition.h"

char inputLine[256];
char commandWord[256];

uint32_t forceMode = 0;
uint32_t xboardMode = 0;
uint32_t icsMode = 0;
uint32_t freshGame = 0;
uint32_t memoryCommandEnabled = 1;
uint32_t gameStarted = 0;
uint32_t positionUnplayable = 0;

int8_t depthLimit = 0;
int16_t lastScore = 0;

namespace {

// Set when the engine's turn produced no move (mate, stalemate, evaluation only): searching
// again would print the same report for ever. The turn waits until a command changes what it
// would find: a new game, a move, a takeback, a colour or a limit.
uint32_t engineTurnHeld = 0;

// xboard names the side to move of a position it sets up with the edit block by sending
// "black" (or "white") before "edit", sometimes with a "force" in between. The side the last of
// them named (-1 for none) holds for an "edit" in the position it was named in; a move, a
// takeback or a new position in between makes the side to move the one to keep.
int namedSide = -1;
uint16_t namedPly = 0;
HashKey namedKey{0, 0};

void NameSide(Colour side) {
    namedSide = side;
    namedPly = gamePly;
    namedKey = keyHistory[gamePly];
}

Colour SideForEdit() {
    const bool sameSpot = namedSide >= 0 && namedPly == gamePly &&
                          SameKey(namedKey, keyHistory[gamePly]);
    return sameSpot ? static_cast<Colour>(namedSide) : sideToMove;
}

// The search never goes deeper than 30 plies; a larger "sd" just means "as deep as it goes".
constexpr int64_t DeepestDepthLimit = 127;
constexpr int8_t TimedDepthLimit = 32;

// Where a command's text argument starts: one character after the command word, whatever that
// character is. "told\n" thus has an empty text, not a text of one newline.
const char* ArgumentStart(const char* rest) {
    return *rest != '\0' ? rest + 1 : rest;
}

void ReportBadArgument() { ReportRefusal("bad argument"); }

// The remaining clock of "time" in milliseconds, kept within a range the hard limit can work in.
int64_t ClockMilliseconds(int64_t centiseconds) {
    constexpr int64_t Limit = int64_t{1} << 40;
    if (centiseconds > Limit) centiseconds = Limit;
    if (centiseconds < -Limit) centiseconds = -Limit;
    return 10 * centiseconds;
}

void ReportNoGame() { printf("Error (no game in progress): %s\n", commandWord); }

// ---- The commands; each gets the text that follows its word on the line. ----

void QuitCommand(const char*) {
    fputs("\nzorvani terminating!\n", stdout);
    EndProcess(0);
}

void GoCommand(const char*) {
    if (!gameStarted) {
        ReportNoGame();
        return;
    }
    forceMode = 0;
    engineSide = sideToMove;
}

void DepthCommand(const char* rest) {
    int64_t depth = 0;
    if (!ReadNumber(rest, &depth) || depth < 0) {
        ReportBadArgument();
        return;
    }
    if (xboardMode) {
        GameClockDepth(depth);
    } else {
        UseNoTimeLimit();
        depthLimit = static_cast<int8_t>(depth > DeepestDepthLimit ? DeepestDepthLimit : depth);
    }
    printf("\ndepth set to %lld\n", static_cast<long long>(depth));
}

void ProtoverCommand(const char*) {
    fputs("feature colors=1\n", stdout);
    printf("feature myname=\"Zorvani %s by Kelvorn\"\n", EngineVersion);
    fputs("feature time=1\n", stdout);
    fputs("feature pause=0\n", stdout);
    fputs("feature sigint=0\n", stdout);
    fputs("feature sigterm=0\n", stdout);
    fputs("feature reuse=0\n", stdout);
    fputs("feature draw=1\n", stdout);
    fputs("feature random=0\n", stdout);
    fputs("feature pause=0\n", stdout);
    fputs("feature variants=\"normal\"\n", stdout);
    fputs("feature setboard=1\n", stdout);
    fputs("feature ping=1\n", stdout);
    fputs("feature ics=1\n", stdout);
    fputs("feature memory=1\n", stdout);
    fputs("feature smp=1\n", stdout);
    fputs("feature exclude=1\n", stdout);
    PrintOptionFeatures();
    fputs("feature done=1\n", stdout);
}

void MemoryCommand(const char* rest) {
    int64_t megabytes = 0;
    // A number beyond 64 bits counts as the nearest 64-bit one: far above or below every size.
    if (!ReadNumberInRange(rest, INT64_MIN, INT64_MAX, &megabytes)) {
        ReportBadArgument();
        return;
    }
    // A -hash option on the command line is the user's choice and outranks the GUI's.
    if (memoryCommandEnabled) requestedTtBits = MemoryTableWidth(megabytes, requestedTtBits);
}

// The threads of the next search, the main thread included; more than the engine takes are
// held at its largest count.
void CoresCommand(const char* rest) {
    int64_t cores = 0;
    // A count beyond 64 bits is as far beyond the largest one as any: it takes the largest.
    if (!ReadNumberInRange(rest, INT64_MIN, INT64_MAX, &cores) || cores < 1) {
        ReportBadArgument();
        return;
    }
    SetSearchThreads(cores > MaxSearchThreads() ? MaxSearchThreads() : static_cast<int>(cores));
}

void VariantCommand(const char* rest) {
    char name[256];
    ReadWord(rest, name, sizeof name);
    if (strcmp(name, "normal") != 0) fputs("unknown variant\n", stdout);
}

void IcsCommand(const char* rest) { icsMode = *ArgumentStart(rest) == '-' ? 0 : 1; }

void ToldCommand(const char* rest) {
    printf("tellics kibitz %s\n", ArgumentStart(rest));
    fputs("tellics draw\n", stdout);
}

void NoCommand(const char*) {}

void NewCommand(const char*) {
    engineSide = Black;
    namedSide = -1;
    positionUnplayable = 0;
    freshGame = 1;
    NewGame();
    ResetRootMoves();
    forceMode = 0;
    gameStarted = 1;
    // A new game starts fresh: no resignation count, offer, score or move-now request carries
    // over from the last one.
    ResetEngineTurn();
    lastScore = 0;
    moveNowRequested = 0;
    // The protocol's "new" ends an "sd" limit; the console's keeps it, as it always has.
    if (xboardMode) GameClockNewGame();
    if (icsMode) fputs("tellics say Thanks for playing me!\n", stdout);
}

void WhiteCommand(const char*) {
    engineSide = Black;
    NameSide(White);
}

void BlackCommand(const char*) {
    engineSide = White;
    NameSide(Black);
}

// "edit" keeps the side to move, unless "white" or "black" named one in this position.
void EditCommand(const char*) {
    if (!gameStarted) {
        ReportNoGame();
        return;
    }
    const Colour side = SideForEdit();
    namedSide = -1;
    // A new set-up begins: the refusal of the last one no longer holds.
    positionUnplayable = 0;
    BeginEdit(side);
}

// "setboard FEN": the whole position at once, with what an edit block cannot say (castling
// rights, the en-passant square, the fifty-move count and the move number). A position the
// engine cannot play leaves the old one on the board and every move refused until the next
// set-up or "new".
void SetboardCommand(const char* rest) {
    if (!gameStarted) {
        ReportNoGame();
        return;
    }
    namedSide = -1;
    std::string fen(ArgumentStart(rest));
    while (!fen.empty() && (fen.back() == '\n' || fen.back() == '\r')) fen.pop_back();
    if (!LoadFen(fen, nullptr)) {
        fputs("tellusererror Illegal position\n", stdout);
        positionUnplayable = 1;
        return;
    }
    positionUnplayable = 0;
    PositionReplaced();
}

void ForceCommand(const char*) {
    engineSide = Black;
    forceMode = 1;
}

void DrawCommand(const char*) { DrawAnswer(); }

void ResultCommand(const char*) {
    // The game is over: the engine must not go on to search and move in it.
    engineSide = Black;
    forceMode = 1;
}

void SecondsCommand(const char* rest) {
    int64_t seconds = 0;
    if (!ReadNumber(rest, &seconds)) {
        ReportBadArgument();
        return;
    }
    if (xboardMode) {
        GameClockSecondsPerMove(seconds);
        return;
    }
    const int32_t budget = BudgetFromSeconds(seconds);
    UseMoveTime(budget);
    depthLimit = TimedDepthLimit;
}

// Only in xboard mode: the console's searches know nothing of sessions or increments.
void LevelCommand(const char* rest) {
    if (!xboardMode) return;
    LevelSetting level;
    if (!ReadLevel(rest, &level)) {
        ReportBadArgument();
        return;
    }
    GameClockLevel(level);
}

void UndoCommand(const char* rest) {
    char count[256];
    ReadWord(rest, count, sizeof count);
    int64_t number = 0;
    if (count[0] != '\0' && !ReadNumber(count, &number)) {
        ReportBadArgument();
        return;
    }
    TakeBack(count);
}

// xboard's "remove" retracts the last move pair, the same as "undo 2".
void RemoveCommand(const char*) { TakeBack("2"); }

void PingCommand(const char* rest) {
    int64_t number = 0;
    if (!ReadNumber(rest, &number)) {
        ReportBadArgument();
        return;
    }
    printf("pong %lld\n", static_cast<long long>(number));
}

void TimeCommand(const char* rest) {
    int64_t centiseconds = 0;
    if (!ReadNumber(rest, &centiseconds)) {
        ReportBadArgument();
        return;
    }
    if (xboardMode) {
        GameClockTime(centiseconds);
        return;
    }
    UseClockBudget(BudgetFromClock(centiseconds), ClockMilliseconds(centiseconds));
    depthLimit = TimedDepthLimit;
}

void AnalyzeCommand(const char*) {
    if (!gameStarted) {
        ReportNoGame();
        return;
    }
    EnterAnalyzeMode();
}

void PostCommand(const char*) { showThinking = 1; }

void HardCommand(const char*) { ponderMode = 1; }

void EasyCommand(const char*) { ponderMode = 0; }

void NopostCommand(const char*) { showThinking = 0; }

// After "xboard" the core's failure lines ("ERROR: ...") keep their text behind the engine's
// own prefix: a GUI reads a line that begins "Error" or "Illegal move" as the refusal of what it
// sent last. Every core text begins at a line start, so only the starts of pieces and the lines
// inside them need looking at; nothing is held back.
void XboardConsoleSink(const char* text, size_t length) {
    constexpr char Failure[] = "ERROR";
    constexpr size_t FailureLength = sizeof Failure - 1;
    size_t start = 0;
    while (start < length) {
        const char* newline = static_cast<const char*>(memchr(text + start, '\n', length - start));
        const size_t end = newline != nullptr ? static_cast<size_t>(newline - text) + 1 : length;
        if (end - start >= FailureLength && memcmp(text + start, Failure, FailureLength) == 0) {
            fputs("[Zorvani] ", stdout);
        }
        fwrite(text + start, 1, end - start, stdout);
        start = end;
    }
}

void XboardCommand(const char*) {
    xboardMode = 1;
    SetConsoleSink(XboardConsoleSink);
    // The progress text ends in a bare carriage return, and xboard drops everything after the
    // first one on a line: a thinking line printed behind it would never reach the GUI.
    showProgress = 0;
    fputs("feature done=0\n", stdout);
}

struct Command {
    const char* word;
    void (*run)(const char* rest);
    bool changesTurn;  // may change what the engine's turn would find
};

const Command commands[] = {
    {"quit", QuitCommand, false},
    {"exit", QuitCommand, false},
    {"go", GoCommand, true},
    {"sd", DepthCommand, true},
    {"protover", ProtoverCommand, false},
    {"memory", MemoryCommand, false},
    {"cores", CoresCommand, false},
    {"variant", VariantCommand, false},
    {"ics", IcsCommand, false},
    {"told", ToldCommand, false},
    {"rating", NoCommand, false},
    {"new", NewCommand, true},
    {"white", WhiteCommand, true},
    {"black", BlackCommand, true},
    {"force", ForceCommand, true},
    {"draw", DrawCommand, false},
    {"result", ResultCommand, true},
    {"edit", EditCommand, false},
    {"setboard", SetboardCommand, true},
    {"st", SecondsCommand, true},
    {"undo", UndoCommand, true},
    {"remove", RemoveCommand, true},
    {"ping", PingCommand, false},
    {"time", TimeCommand, true},
    {"level", LevelCommand, true},
    {"easy", EasyCommand, false},
    {"hard", HardCommand, false},
    {"exclude", ExcludeCommand, false},
    {"include", IncludeCommand, false},
    {"option", OptionCommand, false},
    {"accepted", NoCommand, false},
    {"computer", NoCommand, false},
    {"random", NoCommand, false},
    // "?" asks a thinking engine to move now; the search's poll acts on it. Between searches
    // the protocol says to ignore it.
    {"?", NoCommand, false},
    {"otim", NoCommand, false},
    {"analyze", AnalyzeCommand, false},
    {"post", PostCommand, false},
    {"nopost", NopostCommand, false},
    {"xboard", XboardCommand, false},
};

} // namespace

void ReportRefusal(const char* reason) {
    char line[256];
    strcpy(line, inputLine);
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    printf("Error (%s): %s\n", reason, line);
}

void PositionReplaced() {
    // A set-up position is the start of a fresh game record: its turn, its resignation count,
    // its draw offer, its score and any move-now request owe nothing to the position it replaced.
    engineTurnHeld = 0;
    ResetEngineTurn();
    lastScore = 0;
    moveNowRequested = 0;
    GameClockPositionReplaced();
    ResetRootMoves();
}

int32_t MemoryTableWidth(int64_t megabytes, int32_t current) {
    switch (megabytes) {
    case 3: return 16;
    case 6: return 17;
    case 17: return 18;
    case 22: return 20;
    case 32: return 19;
    case 84: return 22;
    case 164: return 23;
    default: break;
    }
    if (megabytes < 5) return 16;
    if (megabytes <= 9) return 17;
    if (megabytes <= 16) return 18;
    if (megabytes <= 25) return 20;
    if (megabytes <= 49) return 19;
    if (megabytes <= 99) return 22;
    if (megabytes <= 199) return 23;
    return current;
}

namespace {

void DispatchInputLine() {
    if (inputLine[0] == '\n') return;
    // The word is cleared first by construction: a line of blanks gives the empty word, never
    // the word of the line before.
    const char* rest = ReadWord(inputLine, commandWord, sizeof commandWord);
    // The console's prompt; "xboard" ends the prompt's line instead, so that the first line the
    // GUI reads is the protocol's own.
    if (!xboardMode) fputs(strcmp(commandWord, "xboard") == 0 ? "\n" : "\n> ", stdout);

    // Analyze mode reads a few words its own way, and restarts its analysis after the others.
    if (AnalyzeModeLine(commandWord)) return;

    // Inside an edit block every line but "quit" is an edit command.
    if (InEditMode() && strcmp(commandWord, "quit") != 0) {
        const EditResult result = EditLine(commandWord);
        if (result == EditResult::PositionSetUp) PositionReplaced();
        if (result == EditResult::PositionRefused) positionUnplayable = 1;
        return;
    }

    // "." asks for analyze mode's status line, and xboard's periodic one can still arrive just
    // after "exit": outside the analysis the GUI's "." is ignored, never taken for a move.
    if (xboardMode && strcmp(commandWord, ".") == 0) return;

    for (const Command& command : commands) {
        if (strcmp(commandWord, command.word) != 0) continue;
        if (command.changesTurn) engineTurnHeld = 0;
        command.run(rest);
        return;
    }

    // Coordinate moves use only the file letters, the promotion letters and the digits 1 to 8,
    // while every word of the protocol has a letter or digit outside that set.
    if (strpbrk(inputLine, "ijklmopstuvwxyz90") == nullptr) {
        if (!gameStarted && commandWord[0] != '\0') {
            ReportNoGame();
            return;
        }
        const uint16_t plyBefore = gamePly;
        PlayUserMove(commandWord);
        if (gamePly != plyBefore) engineTurnHeld = 0;
        return;
    }
    // Before the engine's first move the GUI is still probing; stay quiet about what we do not
    // know.
    if (engineMoveCount != 0) printf("Error (unknown command): %s\n", commandWord);
}

} // namespace

void HandleInputLine() {
    // A line that changes the position (a move, a takeback) brings back every root move, even
    // when a takeback and the same move again come back to the position the set was made in.
    const uint16_t plyBefore = gamePly;
    DispatchInputLine();
    if (gamePly != plyBefore) ResetRootMoves();
}

void ResetCommandLoop() {
    SetConsoleSink(nullptr);
    inputLine[0] = '\0';
    commandWord[0] = '\0';
    forceMode = 0;
    xboardMode = 0;
    icsMode = 0;
    freshGame = 0;
    memoryCommandEnabled = 1;
    gameStarted = 0;
    depthLimit = 0;
    lastScore = 0;
    engineTurnHeld = 0;
    positionUnplayable = 0;
    namedSide = -1;
    namedPly = 0;
    namedKey = HashKey{0, 0};
    ResetEngineTurn();
    ResetSearchInput();
    ResetEdit();
    ResetAnalyze();
    ResetGameClock();
    ResetPonder();
    ResetRootMoveSettings();
}

bool EngineTurnDue() {
    return gameStarted && !forceMode && !engineTurnHeld && !InEditMode() && !analyzeMode &&
           !positionUnplayable && engineSide == sideToMove;
}

void CommandLoop() {
    forceMode = 1;
    depthLimit = 0;
    for (;;) {
        if (AnalysisDue()) {
            RunAnalysis();
            continue;
        }
        if (EngineTurnDue()) {
            if (gamePly > MaxGamePly) {
                // Room is kept for the engine's answer to the last accepted move, not for more.
                printf("Error (game too long): %s\n", commandWord);
                engineTurnHeld = 1;
                continue;
            }
            bool moved = false;
            // The session's moves to go count the opponent's move just played.
            if (xboardMode) ApplyGameClock();
            ApplyRootMoves();
            if (EngineTurn(depthLimit, &lastScore, &moved)) return;
            if (!moved) engineTurnHeld = 1;
            if (moved) NoteEngineMoved();
            continue;
        }
        if (PonderDue()) {
            if (Ponder(depthLimit, &lastScore)) return;
            continue;
        }
        if (!ReadInputLine(inputLine)) return;
        HandleInputLine();
    }
}
