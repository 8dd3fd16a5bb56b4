// The in-process fuzz driver: a run's output depends on its input alone, whatever ran before it
// in the process, and the staged input hands out its chunks as documented.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "session.h"

namespace {

void PrepareOnce() {
    static bool prepared = false;
    if (prepared) return;
    PrepareFuzzProcess();
    prepared = true;
}

struct SessionRun {
    std::string output;
    SessionEnd end;
};

SessionRun RunCaptured(const std::string& input) {
    PrepareOnce();
    SessionRun run{};
    testing::internal::CaptureStdout();
    run.end = RunSession(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    run.output = testing::internal::GetCapturedStdout();
    return run;
}

std::vector<std::string> SeedInputs(const char* target) {
    const char* root = getenv("ZORVANI_SOURCE_DIR");
    EXPECT_NE(root, nullptr);
    std::vector<std::string> names;
    if (root == nullptr) return names;
    const std::filesystem::path dir = std::filesystem::path(root) / "tests/fuzz/corpus" / target;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// Sessions that leave state behind in every subsystem: the protocol flags, limits and table
// width; an engine that has played 31 moves, so the next "new" fires the endgame switch (once
// per process) and the piece values change; a resignation; quit in the middle of a game; an
// edit block left open; analyze mode; UCI debug and an infinite search waiting for "stop"; quit
// during a search, with lists and lines still allocated; a thread count left above one.
const std::vector<std::string> pollutingSessions = {
    "xboard\nprotover 2\nics -\npost\nsd 1\nnew\ne2e4\ndraw\nundo\nquit\n",
    "new\nsd 1\n" + Repeat("go\n", 31) + "new\ngo\n",
    "nopost\nst 30\nnew\ngo\nforce\nundo 3\nremove\nping 7\n",
    "new\nforce\nf2f3\ne7e5\ng2g4\nd8h4\ngo\nnew\nforce\ne2e4\n",
    "new\nblack\nedit\n#\nc\nKe1\n",    // ends inside an edit block
    "new\nanalyze\ne2e4\n#wait 5\n.\n", // ends in analyze mode
    "uci\ndebug on\nsetoption name Hash value 64\nposition startpos moves e2e4\ngo infinite\n",
    "uci\nposition startpos\ngo depth 9\n#wait 3\nquit\n", // quit inside a search
    "xboard\ncores 3\nnew\nsd 2\ngo\n",
};

const std::vector<std::string> plainSessions = {
    "new\nsd 2\ne2e4\nd2d4\n",
    "draw\nundo\nnew\ngo\n",
    "e2e4\nprotover 2\nfoo\nnew\ntime 500\ne2e4\n",
    "uci\nisready\nposition startpos moves d2d4\ngo movetime 20\n",
    "ping 1\n", // no new game: the allocation counters at the end are the process's
};

TEST(FuzzSession, SeedsGiveTheSameOutputWhateverRanBefore) {
    // The seeds of both protocols, one after the other, the UCI ones after the line the uci
    // target puts in front of them.
    std::vector<std::string> inputs;
    for (const char* target : {"xboard", "uci"}) {
        const std::vector<std::string> paths = SeedInputs(target);
        ASSERT_GE(paths.size(), 10u) << target;
        for (const std::string& path : paths) {
            std::string bytes;
            ASSERT_TRUE(ReadFileBytes(path, &bytes)) << path;
            // A parallel search's node counts differ from run to run (the replay tests run
            // those seeds too).
            if (bytes.find("cores ") != std::string::npos ||
                bytes.find("Threads value") != std::string::npos)
                continue;
            inputs.push_back(std::string(target) == "uci" ? "uci\n" + bytes : bytes);
        }
    }
    std::vector<SessionRun> first;
    for (const std::string& input : inputs)
        first.push_back(RunCaptured(input));
    // Second round in the opposite order: each seed now follows a different session.
    for (size_t i = inputs.size(); i-- > 0;) {
        const SessionRun again = RunCaptured(inputs[i]);
        EXPECT_EQ(again.output, first[i].output) << "seed " << i;
        EXPECT_EQ(again.end.endedProcess, first[i].end.endedProcess);
        EXPECT_EQ(again.end.status, first[i].end.status);
    }
}

TEST(FuzzSession, StateLeftBehindDoesNotReachTheNextSession) {
    for (const std::string& plain : plainSessions) {
        const SessionRun clean = RunCaptured(plain);
        ASSERT_NE(clean.output.find("Zorvani chess engine"), std::string::npos);
        for (const std::string& polluter : pollutingSessions) {
            RunCaptured(polluter);
            EXPECT_EQ(RunCaptured(plain).output, clean.output) << "after:\n"
                                                               << polluter << "running:\n"
                                                               << plain;
        }
    }
}

TEST(FuzzSession, PollutersChangeStateThatMatters) {
    // The endgame switch fires once per process: without the reset the second run would not
    // print it.
    const std::string& endgame = pollutingSessions[1];
    const SessionRun first = RunCaptured(endgame);
    const SessionRun second = RunCaptured(endgame);
    EXPECT_NE(first.output.find("[Zorvani] endgame reached"), std::string::npos);
    EXPECT_EQ(second.output, first.output);
}

TEST(FuzzSession, QuitEndsTheSessionNotTheProcess) {
    const SessionRun run = RunCaptured("new\nquit\nnew\n");
    EXPECT_TRUE(run.end.endedProcess);
    EXPECT_EQ(run.end.status, 0);
    EXPECT_NE(run.output.find("zorvani terminating!"), std::string::npos);
    const SessionRun ended = RunCaptured("new\n");
    EXPECT_FALSE(ended.end.endedProcess);
    EXPECT_NE(ended.output.find("Allocated move lists: 0\nAllocated path moves: 0\n"),
              std::string::npos);
}

TEST(FuzzSession, WaitMarkersNeverReachTheEngine) {
    // With no search polling, a held-back chunk arrives when the loop blocks for input.
    EXPECT_EQ(RunCaptured("new\n#wait 3\nping 1\n#wait\nping 2\n").output,
              RunCaptured("new\nping 1\nping 2\n").output);
    EXPECT_EQ(RunCaptured("pi#wait 2\nng 5\n").output, RunCaptured("ping 5\n").output);
}

std::string ReadAll(StagedInput& input) {
    std::string all;
    char buffer[64];
    for (ssize_t n; (n = input.Read(buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    return all;
}

// What a search that polls without end sees: "<N>" for N polls that found nothing waiting, then
// the bytes read once something was.
std::string PollingLog(StagedInput& input) {
    std::string log;
    char buffer[256];
    for (;;) {
        uint32_t refusals = 0;
        while (!input.Readable())
            ++refusals;
        if (refusals != 0) log += "<" + std::to_string(refusals) + ">";
        const ssize_t n = input.Read(buffer, sizeof buffer);
        if (n <= 0) return log;
        log.append(buffer, static_cast<size_t>(n));
    }
}

TEST(FuzzSession, StagedInputHoldsChunksBackForTheirPolls) {
    struct Case {
        const char* input;
        size_t chunks;
        const char* log;
    };
    const Case cases[] = {
        {"", 1, ""},
        {"go\n", 1, "go\n"},
        {"go\n#wait 2\n?\n", 2, "go\n<2>?\n"},
        {"go\n#wait\n?\n#wait 0\nquit\n", 3, "go\n<1>?\nquit\n"},
        {"#wait   12?", 2, "<12>?"},
        {"a#wait 99999999999\nb", 2, "a<1000000>b"},
        {"#wait 1#wait 2x", 3, "<3>x"}, // an empty chunk answers nothing
        {"#wai", 1, "#wai"},
    };
    for (const Case& c : cases) {
        const std::string text = c.input;
        StagedInput input(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(input.ChunkCount(), c.chunks) << text;
        EXPECT_EQ(PollingLog(input), c.log) << text;
        EXPECT_TRUE(input.AllRevealed()) << text;
    }
}

TEST(FuzzSession, BlockingReadsTakeEveryChunkAtOnce) {
    const std::string text = "new\n#wait 5\ngo\n#wait 7\nquit\n";
    StagedInput input(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(ReadAll(input), "new\ngo\nquit\n");
    EXPECT_TRUE(input.AllRevealed());
    EXPECT_TRUE(input.Readable()); // end of input: Read returns at once
}

} // namespace
