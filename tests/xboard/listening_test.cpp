// What the xboard front end does with lines that arrive during a search, and the hard limit each
// time command sets up for the searches after it.

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/process.h"
#include "search/time_control.h"
#include "support/memory_input.h"
#include "support/search_fixture.h"
#include "xboard/analyze.h"
#include "xboard/command_loop.h"
#include "xboard/game_clock.h"
#include "xboard/search_input.h"
#include "xboard/xboard_helpers.h"

namespace {

std::jmp_buf processEnd;
int endStatus = -1;

[[noreturn]] void CatchEnd(int status) {
    endStatus = status;
    std::longjmp(processEnd, 1);
}

class Listening : public ::testing::Test {
  protected:
    MemoryInput source;
    void SetUp() override {
        SetUpEngine(nullptr);
        SetInputSource(&source);
        xboardMode = 1;
        endStatus = -1;
        SetProcessEndHandler(CatchEnd);
    }
    void TearDown() override {
        SetProcessEndHandler(nullptr);
        SetInputSource(nullptr);
    }
    // Polls once; true when the poll ended the process. *output gets what it printed.
    static bool PollEnds(std::string* output) {
        testing::internal::CaptureStdout();
        bool ended = true;
        if (setjmp(processEnd) == 0) {
            PollXboardInput();
            ended = false;
        }
        *output = testing::internal::GetCapturedStdout();
        return ended;
    }
    // Every line the command loop would read next, kept lines first.
    std::vector<std::string> LinesAfter() {
        source.End();
        std::vector<std::string> lines;
        char line[MaxInputLine + 1];
        while (ReadInputLine(line)) lines.emplace_back(line);
        return lines;
    }
};

TEST_F(Listening, NothingWaitingChangesNothing) {
    EXPECT_EQ(CaptureOutput([] { EXPECT_FALSE(PollXboardInput()); }), "");
}

TEST_F(Listening, OtherLinesAreKeptInOrder) {
    source.Add("time 500\notim 400\ne7e5\nping 3\npost\n");
    EXPECT_EQ(CaptureOutput([] { EXPECT_FALSE(PollXboardInput()); }), "");
    source.Add("force\n");
    EXPECT_EQ(LinesAfter(),
              (std::vector<std::string>{"time 500\n", "otim 400\n", "e7e5\n", "ping 3\n", "post\n",
                                        "force\n"}));
}

TEST_F(Listening, MoveNowStopsAndLaterLinesAreKept) {
    source.Add("ping 1\n?\nping 2\n");
    EXPECT_EQ(CaptureOutput([] { EXPECT_TRUE(PollXboardInput()); }), "");
    EXPECT_EQ(LinesAfter(), (std::vector<std::string>{"ping 1\n", "ping 2\n"}));
}

TEST_F(Listening, HalfALineWaitsForItsRest) {
    source.Add("qu");
    EXPECT_FALSE(PollXboardInput());
    source.Add("it\n");
    std::string output;
    EXPECT_TRUE(PollEnds(&output));
    EXPECT_EQ(endStatus, 0);
}

class EndingLine : public Listening, public ::testing::WithParamInterface<const char*> {};

// Only the end matters here; the farewell text is the transcripts' business. Kept lines before
// the ending one never run.
TEST_P(EndingLine, EndsTheProcessAtOnce) {
    source.Add(std::string("ping 1\n") + GetParam() + "\nping 2\n");
    std::string output;
    EXPECT_TRUE(PollEnds(&output));
    EXPECT_EQ(endStatus, 0);
    EXPECT_EQ(output.find("pong"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Words, EndingLine, ::testing::Values("quit", "exit", "  quit\r"));

// ---- In analyze mode ----

class AnalyzeListening : public Listening {
  protected:
    void SetUp() override {
        Listening::SetUp();
        gameStarted = 1;
        EnterAnalyzeMode();
    }
    void TearDown() override {
        analyzeMode = 0;
        Listening::TearDown();
    }
};

TEST_F(AnalyzeListening, StatusPingAndHintAreAnsweredAtOnce) {
    source.Add(".\nping 4\nhint\nbk\n?\n");
    const std::string output = CaptureOutput([] { EXPECT_FALSE(PollXboardInput()); });
    EXPECT_EQ(output.rfind("stat01: ", 0), 0u) << output;
    EXPECT_NE(output.find("\npong 4\n"), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, "\n"), 2) << output;
    EXPECT_TRUE(LinesAfter().empty());
    EXPECT_EQ(analyzeMode, 1u);
}

TEST_F(AnalyzeListening, PositionChangesStopAndWaitWithWhatFollows) {
    source.Add("e2e4\nping 5\n.\n");
    EXPECT_EQ(CaptureOutput([] { EXPECT_TRUE(PollXboardInput()); }), "");
    EXPECT_EQ(LinesAfter(), (std::vector<std::string>{"e2e4\n", "ping 5\n", ".\n"}));
}

TEST_F(AnalyzeListening, ExitStopsTheSearchAndLeavesTheModeAfterIt) {
    source.Add("exit\n");
    EXPECT_TRUE(PollXboardInput());
    EXPECT_EQ(analyzeMode, 1u); // not while the search unwinds
    EXPECT_EQ(LinesAfter(), (std::vector<std::string>{"exit\n"}));
    EXPECT_EQ(RunLine("exit"), "");
    EXPECT_EQ(analyzeMode, 0u);
    EXPECT_FALSE(AnalysisDue());
}

TEST_F(AnalyzeListening, QuitStillEnds) {
    source.Add("e2e4\nquit\n");
    std::string output;
    EXPECT_TRUE(PollEnds(&output));
    EXPECT_EQ(endStatus, 0);
}

// Between searches: which lines start the analysis again.
struct RestartCase {
    const char* line;
    bool restarts;
};

const RestartCase restartCases[] = {
    {"a1a2", true}, {"undo", true}, {"new", true}, {"remove", true}, {"ping 1", false},
    {".", false},   {"hint", false}, {"bk", false}, {"otim 100", false},
};

class AnalysisRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(AnalysisRestart, AfterLinesThatMayChangeThePosition) {
    // A mate in one: the analysis ends at once, as at its depth cap.
    SetUpEngine("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    xboardMode = 1;
    gameStarted = 1;
    EnterAnalyzeMode();
    CaptureOutput([] { RunAnalysis(); });
    EXPECT_FALSE(AnalysisDue());
    RunLine(GetParam().line);
    EXPECT_EQ(AnalysisDue(), GetParam().restarts);
    EXPECT_FALSE(EngineTurnDue()); // nothing is ever played in analyze mode
    analyzeMode = 0;
}

INSTANTIATE_TEST_SUITE_P(Lines, AnalysisRestart, ::testing::ValuesIn(restartCases));

struct LimitCase {
    const char* line;
    int32_t budget;
    int64_t hardLimit;
};

const LimitCase limitCases[] = {
    {"time 6000", 1000, 4000},      // a minute: a sixtieth, four budgets
    {"time 100000", 16666, 66664},  // four budgets are below an eighth of 1000 s
    {"time 1000", 100, 400},        // ten seconds: a hundredth, four budgets
    {"time 0", 0, 0},
    {"st 5", 5000, 4950},       // the move must reach the GUI in time
    {"st 9223372036854775807", 2147483647, 2147483597},
    {"sd 7", DepthOnlyBudget, NoHardLimit},
};

class TimeCommands : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TimeCommands, SetTheHardLimit) {
    SetUpEngine(nullptr);
    xboardMode = 1;
    ResetGameClock();
    UseMoveTime(123);
    RunLine(GetParam().line);
    EXPECT_EQ(timeBudget, GetParam().budget);
    EXPECT_EQ(hardLimitMs, GetParam().hardLimit);
    UseNoTimeLimit();
}

INSTANTIATE_TEST_SUITE_P(Commands, TimeCommands, ::testing::ValuesIn(limitCases));

} // namespace
