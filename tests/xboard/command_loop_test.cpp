// What the protocol commands do to the engine's state: limits, budgets, the table request, the
// modes. The exact texts of the conversation are covered by the transcripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/memory_input.h"
#include "xboard/xboard_helpers.h"
#include "xboard/command_loop.h"
#include "xboard/game_clock.h"
#include "xboard/engine_turn.h"
#include "app/program.h"
#include "position/setup.h"
#include "search/driver.h"
#include "search/threads.h"
#include "search/time_control.h"
#include "tables/transposition.h"

namespace {

// One size in megabytes and the table width expected for it. The size is 64-bit because the last
// row, 99999999999, would not fit in 32 bits.
struct MemoryCase {
    int64_t megabytes;
    int32_t width;
};

// The exact sizes come first, so 17 gives 18 where its range would give 20.
const MemoryCase memoryCases[] = {
    {3, 16},   {6, 17},   {17, 18},  {22, 20},  {32, 19},   {84, 22},  {164, 23},
    {-1, 16},  {0, 16},   {4, 16},   {5, 17},   {9, 17},    {10, 18},  {16, 18},
    {18, 20},  {25, 20},  {26, 19},  {49, 19},  {50, 22},   {99, 22},  {100, 23},
    {199, 23}, {200, 11}, {250, 11}, {99999999999, 11},
};

// The widths do not rise steadily with the size: 18 to 25 MB gives 20, but 26 to 49 MB gives 19.
// Rows stand on both sides of each such step (25 and 26, 49 and 50, 99 and 100), so a shifted
// bound fails here.
class Memory : public ::testing::TestWithParam<MemoryCase> {};

// The second argument, 11, is the width handed back when the size is too large for the table. It
// differs from the results for smaller sizes, so the rows from 200 MB up show that it came through
// unchanged.
TEST_P(Memory, MegabytesChooseTheTableWidth) {
    EXPECT_EQ(MemoryTableWidth(GetParam().megabytes, 11), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Memory, ::testing::ValuesIn(memoryCases),
                         [](const auto& test) {
                             // Test names may hold only letters, digits and underscores, so -1
                             // becomes "minus1MB". Names must also be unique within the suite, so
                             // a size may stand only once in the table.
                             const int64_t n = test.param.megabytes;
                             return (n < 0 ? "minus" + std::to_string(-n) : std::to_string(n)) +
                                    "MB";
                         });

// A width of 0 together with memoryEnabled 1 means that no argument was recognised, as those are
// the values the test sets beforehand.
struct OptionsCase {
    const char* name;
    std::vector<const char*> arguments;
    int32_t width;
    uint32_t memoryEnabled;
};

// The number in an option is not simply a size that grows the table: "-hash-32" gives 19 bits
// while "-hash-22" gives 20. Only exact spellings count, so another case, a trailing letter or a
// missing dash leaves both values as they were.
const OptionsCase optionsCases[] = {
    {"none", {}, 0, 1},
    {"smallest", {"-hash-3"}, 16, 0},
    {"thirty_two_is_smaller_than_twenty_two", {"-hash-32"}, 19, 0},
    {"twenty_two", {"-hash-22"}, 20, 0},
    {"largest", {"-hash-164"}, 23, 0},
    {"last_recognised_wins", {"-hash-6", "-hash-82"}, 22, 0},
    {"unknown_after_known_keeps_it", {"-hash-12", "-hash-99"}, 18, 0},
    {"near_misses_are_ignored", {"-hash-33", "-HASH-3", "-hash-3x", "hash-3", "-hash-"}, 0, 1},
};

class Options : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(Options, HashOptionsRecordTheWidthAndSilenceMemory) {
    const OptionsCase& c = GetParam();
    // Both are globals that outlive a test. They start at the values of a run without options, so
    // a row that expects 0 and 1 proves that nothing was written.
    requestedTtBits = 0;
    memoryCommandEnabled = 1;
    // The first entry takes the place of the program name, as in main. The casts only satisfy the
    // type of argv: the strings are literals and must not be written to.
    std::vector<char*> argv{const_cast<char*>("zorvani")};
    for (const char* a : c.arguments) argv.push_back(const_cast<char*>(a));
    // Empty output is expected for the unknown options too, so they are passed over without a
    // message.
    EXPECT_EQ(CaptureOutput([&] { ReadOptions(static_cast<int>(argv.size()), argv.data()); }),
              "");
    EXPECT_EQ(requestedTtBits, c.width);
    EXPECT_EQ(memoryCommandEnabled, c.memoryEnabled);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Options, ::testing::ValuesIn(optionsCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- Numbers on protocol lines ----

constexpr int32_t UnsetBudget = 777;
// Marks for "not touched". No row expects 777 or 7 as a real result, so finding them after a line
// proves that the command left the limits alone. For the table width 0 does the same job.
constexpr int8_t UnsetDepth = 7;

// The three numbers are the whole state expected after the line, not just the part the command is
// about, so a side effect on another setting fails the row.
struct NumberCase {
    const char* name;
    const char* line;
    const char* output;
    int32_t budget;
    int8_t depth;
    int32_t ttBits;
};

// "st" counts seconds and "time" hundredths of a second, while budgets are in milliseconds. So
// "time 6000" is 60 s and a sixtieth gives 1000, but "time 4000" is 40 s and a hundredth gives
// 400. Depths above 127 are held to 127, the largest int8_t; cut to eight bits, 256 would turn
// into 0. The echoed text keeps the number as typed, without the carriage return.
const NumberCase numberCases[] = {
    {"sd", "sd 5", "\ndepth set to 5\n", DepthOnlyBudget, 5, 0},
    {"sd_zero_evaluates_only", "sd 0", "\ndepth set to 0\n", DepthOnlyBudget, 0, 0},
    {"sd_deep_counts_as_deepest", "sd 200", "\ndepth set to 200\n", DepthOnlyBudget, 127, 0},
    {"sd_256_does_not_wrap", "sd 256", "\ndepth set to 256\n", DepthOnlyBudget, 127, 0},
    {"sd_huge", "sd 99999999999", "\ndepth set to 99999999999\n", DepthOnlyBudget, 127, 0},
    {"sd_with_carriage_return", "sd 5\r", "\ndepth set to 5\n", DepthOnlyBudget, 5, 0},
    {"sd_negative", "sd -1", "Error (bad argument): sd -1\n", UnsetBudget, UnsetDepth, 0},
    {"sd_missing", "sd", "Error (bad argument): sd\n", UnsetBudget, UnsetDepth, 0},
    {"sd_not_a_number", "sd x\r", "Error (bad argument): sd x\n", UnsetBudget, UnsetDepth, 0},
    {"sd_trailing_garbage", "sd 5x", "Error (bad argument): sd 5x\n", UnsetBudget, UnsetDepth, 0},
    {"sd_beyond_64_bits", "sd 99999999999999999999", "Error (bad argument): sd 99999999999999999999\n",
     UnsetBudget, UnsetDepth, 0},
    {"st", "st 5", "", 5000, 32, 0},
    {"st_zero", "st 0", "", 0, 32, 0},
    {"st_missing", "st", "Error (bad argument): st\n", UnsetBudget, UnsetDepth, 0},
    {"time_sixtieth", "time 6000", "", 1000, 32, 0},
    {"time_hundredth", "time 4000", "", 400, 32, 0},
    {"time_word", "time abc", "Error (bad argument): time abc\n", UnsetBudget, UnsetDepth, 0},
    {"memory", "memory 17", "", UnsetBudget, UnsetDepth, 18},
    {"memory_large_keeps_request", "memory 250", "", UnsetBudget, UnsetDepth, 0},
    {"memory_missing", "memory", "Error (bad argument): memory\n", UnsetBudget, UnsetDepth, 0},
    // Beyond 64 bits as far beyond every size as the largest 64-bit number, or below them.
    {"memory_beyond_64_bits", "memory 99999999999999999999", "", UnsetBudget, UnsetDepth, 0},
    {"memory_below_64_bits", "memory -99999999999999999999", "", UnsetBudget, UnsetDepth, 16},
    {"ping", "ping 17", "pong 17\n", UnsetBudget, UnsetDepth, 0},
    {"ping_negative", "ping -4", "pong -4\n", UnsetBudget, UnsetDepth, 0},
    {"ping_missing", "ping", "Error (bad argument): ping\n", UnsetBudget, UnsetDepth, 0},
    {"ping_word", "ping x", "Error (bad argument): ping x\n", UnsetBudget, UnsetDepth, 0},
    {"undo_word", "undo abc", "Error (bad argument): undo abc\n", UnsetBudget, UnsetDepth, 0},
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

// Everything a line could change is set first, then the line runs once, and then the output and
// all three values are compared. A new row must therefore state the marks for whatever its command
// leaves alone.
TEST_P(Numbers, ChangeStateOnlyWhenWellFormed) {
    const NumberCase& c = GetParam();
    xboardMode = 1;
    ResetGameClock(); // each line as the first of its kind
    memoryCommandEnabled = 1;
    requestedTtBits = 0;
    timeBudget = UnsetBudget;
    depthLimit = UnsetDepth;
    EXPECT_EQ(RunLine(c.line), c.output);
    EXPECT_EQ(timeBudget, c.budget);
    EXPECT_EQ(depthLimit, c.depth);
    EXPECT_EQ(requestedTtBits, c.ttBits);
}

INSTANTIATE_TEST_SUITE_P(Commands, Numbers, ::testing::ValuesIn(numberCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A count beyond the range takes its largest, however far beyond; below 1 it is refused.
TEST(Commands, CoresHoldsLargeCountsToTheLargest) {
    // The refused lines expect 3, the count set before each line.
    const struct {
        const char* line;
        const char* output;
        int threads;
    } cases[] = {
        {"cores 4", "", 4},
        {"cores 100000", "", MaxSearchThreads()},
        {"cores 99999999999999999999", "", MaxSearchThreads()},
        {"cores 0", "Error (bad argument): cores 0\n", 3},
        {"cores -99999999999999999999", "Error (bad argument): cores -99999999999999999999\n", 3},
    };
    xboardMode = 1;
    for (const auto& c : cases) {
        // Set again for every row, so that the count left by the row before cannot pass for the
        // result of this one.
        SetSearchThreads(3);
        EXPECT_EQ(RunLine(c.line), c.output) << c.line;
        EXPECT_EQ(SearchThreads(), c.threads) << c.line;
    }
    // The thread count is shared by all tests in the program, so it goes back to one.
    SetSearchThreads(1);
}

// "memory 3" would ask for 16 bits if the command were enabled. Here the 20 stays, and the line
// gets no error because it is still a known command.
TEST(Commands, MemoryIsIgnoredAfterAHashOption) {
    xboardMode = 1;
    requestedTtBits = 20;
    memoryCommandEnabled = 0;
    EXPECT_EQ(RunLine("memory 3"), "");
    EXPECT_EQ(requestedTtBits, 20);
    memoryCommandEnabled = 1;
    requestedTtBits = 0;
}

TEST(Commands, XboardStopsThePromptAndTheProgressText) {
    xboardMode = 0;
    showProgress = 1;
    // The notice left its prompt open: "xboard" ends that line, so the GUI's first line is the
    // feature line itself.
    EXPECT_EQ(RunLine("xboard"), "\nfeature done=0\n");
    EXPECT_EQ(xboardMode, 1u);
    EXPECT_EQ(showProgress, 0);
}

// ---- Modes and game state ----

TEST(Commands, NewStartsAFreshGameButKeepsTheMoveCount) {
    // The values below are set to differ from what "new" should leave, so each later check shows a
    // real change. The move count is the exception: it is 7 before and after.
    SetUpEngine(nullptr);
    xboardMode = 1;
    icsMode = 0;
    forceMode = 1;
    engineSide = White;
    lastScore = -500;
    losingSearches = 2;
    drawOffered = 1;
    moveNowRequested = 1;
    engineMoveCount = 7;
    freshGame = 0;
    const std::string output = RunLine("new");
    // Searched for rather than compared whole, because this test fixes only the one line about the
    // table width.
    EXPECT_NE(output.find("Choosing default nrTtBits 19\n"), std::string::npos) << output;
    EXPECT_EQ(forceMode, 0u);
    EXPECT_EQ(engineSide, Black);
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(freshGame, 1u);
    EXPECT_EQ(gameStarted, 1u);
    EXPECT_EQ(lastScore, 0);
    EXPECT_EQ(losingSearches, 0u);
    EXPECT_EQ(drawOffered, 0u);
    EXPECT_EQ(moveNowRequested, 0);
    EXPECT_EQ(engineMoveCount, 7u);
    // "new" does not clear this count, so the test has to, or later tests would start with 7
    // moves.
    engineMoveCount = 0;
}

// The engine's side is given before and after the line. In every row the two differ, so a command
// that forgot to set the side would fail.
struct ModeCase {
    const char* name;
    const char* line;
    Colour engineBefore;
    uint32_t force;
    Colour engine;
};

// Starting from force mode off with Black to move.
const ModeCase modeCases[] = {
    {"go_plays_the_side_to_move", "go", White, 0, Black},
    {"white_makes_the_engine_black", "white", White, 0, Black},
    {"black_makes_the_engine_white", "black", Black, 0, White},
    {"force", "force", White, 1, Black},
    {"result_ends_the_game", "result 1-0 {White mates}", White, 1, Black},
};

class Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Modes, SetColourAndForceMode) {
    const ModeCase& c = GetParam();
    // The position after 1. e4, with Black to move. "go" therefore gives the engine Black, and
    // naming a colour gives the engine the other one.
    SetUpEngine("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    gameStarted = 1;
    xboardMode = 1;
    forceMode = 0;
    engineSide = c.engineBefore;
    EXPECT_EQ(RunLine(c.line), "");
    EXPECT_EQ(forceMode, c.force);
    EXPECT_EQ(engineSide, c.engine);
    // "white" does not pass the move to White here: the side to move stays Black in every row.
    EXPECT_EQ(sideToMove, Black);
}

INSTANTIATE_TEST_SUITE_P(Commands, Modes, ::testing::ValuesIn(modeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// With no search running there is nothing to cut short, so the request must not be stored for
// later.
TEST(Commands, IdleMoveNowRequestIsIgnored) {
    xboardMode = 1;
    moveNowRequested = 0;
    EXPECT_EQ(RunLine("?"), "");
    EXPECT_EQ(moveNowRequested, 0);
}

TEST(Commands, BlankLineNeverReplaysThePreviousWord) {
    SetUpEngine(nullptr);
    gameStarted = 1;
    xboardMode = 1;
    forceMode = 0;
    engineSide = Black;
    freshGame = 0;
    // Plants the word a previous line would have left. With White to move and the engine playing
    // Black, e2e4 is a legal move for the opponent, so reusing the old word would show as gamePly
    // 1.
    strcpy(commandWord, "e2e4");
    // After "xboard" a line of blanks is no command and gets no answer; the console says why.
    EXPECT_EQ(RunLine(" \t\r"), "");
    EXPECT_EQ(gamePly, 0);
    xboardMode = 0;
    EXPECT_EQ(RunLine(" \t\r"), "\n> ERROR: move required\n");
    EXPECT_EQ(gamePly, 0);
}

TEST(Commands, MoveLikeWordsAreReadOverTheWholeLine) {
    SetUpEngine(nullptr);
    gameStarted = 1;
    xboardMode = 1;
    engineSide = Black;
    engineMoveCount = 1;
    // The rest of the line decides: a word that is no move spoils the whole line, and nothing is
    // played. When a second move follows instead, the line is accepted, but the ply count rises by
    // one, not two.
    EXPECT_EQ(RunLine("e2e4 please"), "Error (unknown command): e2e4\n");
    EXPECT_EQ(gamePly, 0);
    EXPECT_EQ(RunLine("e2e4 e7e5"), "");
    EXPECT_EQ(gamePly, 1);
    engineMoveCount = 0;
}

// Runs the whole loop on the given input, as the program does after start-up.
std::string RunLoop(const std::string& input) {
    // Static because the loop's input is set by address, and that address must stay valid after
    // this function returns. The assignment on the next line clears what an earlier call left.
    static MemoryInput source;
    source = MemoryInput();
    source.Add(input);
    source.End();
    SetInputSource(&source);
    return CaptureOutput([] { CommandLoop(); });
}

// The input has no quit line, so the loop ends when the input does. The pong shows that the
// refused "go" did not stop the loop.
TEST(Loop, EngineDoesNotMoveBeyondTheRoomOfTheGameArrays) {
    SetUpEngine(nullptr);
    gameStarted = 1;
    xboardMode = 1;
    // Only the ply counter is raised: the refusal must come before any search reads the arrays.
    gamePly = MaxGamePly + 1;
    const std::string output = RunLoop("go\nping 1\n");
    // Put back before the check, so the raised counter cannot reach another test.
    gamePly = 0;
    EXPECT_EQ(output, "Error (game too long): go\npong 1\n");
}

} // namespace
