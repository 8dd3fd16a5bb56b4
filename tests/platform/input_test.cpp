// The input buffer: lines whole however the bytes arrive, over-long lines cut with their tail
// dropped, kept lines first, the non-blocking read that only takes whole lines, and the end of
// input with or without a last newline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "support/memory_input.h"

namespace {

class Input : public ::testing::Test {
  protected:
    MemoryInput source;
    void SetUp() override { SetInputSource(&source); }
    void TearDown() override { SetInputSource(nullptr); }

    // Every line ReadInputLine returns until the end.
    std::vector<std::string> AllLines() {
        std::vector<std::string> lines;
        char line[MaxInputLine + 1];
        while (ReadInputLine(line)) lines.emplace_back(line);
        return lines;
    }
    std::string Waiting() {
        char line[MaxInputLine + 1];
        return ReadWaitingLine(line) ? std::string(line) : std::string("(none)");
    }
};

struct ChunkCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

const std::string longLine(300, 'x');

const ChunkCase chunkCases[] = {
    {"OneReadManyLines", {"new\ngo\nquit\n"}, {"new\n", "go\n", "quit\n"}},
    {"LineAcrossReads", {"ne", "w\ng", "o\n"}, {"new\n", "go\n"}},
    {"ByteByByte", {"p", "i", "n", "g", " ", "1", "\n"}, {"ping 1\n"}},
    {"LastLineWithoutNewline", {"new\ne2e4"}, {"new\n", "e2e4"}},
    {"EmptyLinesStay", {"\n\nx\n"}, {"\n", "\n", "x\n"}},
    {"CutLineDropsItsTail", {longLine + "quit\nping 2\n"}, {std::string(255, 'x'), "ping 2\n"}},
    {"CutLineTailAcrossReads",
     {std::string(200, 'a'), std::string(200, 'b'), "quit\n", "go\n"},
     {std::string(200, 'a') + std::string(55, 'b'), "go\n"}},
    // 254 characters and the newline fit exactly; one more and the newline is the tail.
    {"LongestWholeLine", {std::string(254, 'y') + "\nz\n"}, {std::string(254, 'y') + "\n", "z\n"}},
    {"OneTooLong", {std::string(255, 'y') + "\nz\n"}, {std::string(255, 'y'), "z\n"}},
    {"CutLineAtTheEnd", {longLine}, {std::string(255, 'x')}},
};

class InputChunks : public Input, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(InputChunks, GivesWholeLines) {
    for (const std::string& chunk : GetParam().chunks) source.Add(chunk);
    source.End();
    EXPECT_EQ(AllLines(), GetParam().lines);
    EXPECT_TRUE(InputEnded());
}

INSTANTIATE_TEST_SUITE_P(Reads, InputChunks, ::testing::ValuesIn(chunkCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Input, WaitingLineOnlyWhenWhole) {
    EXPECT_EQ(Waiting(), "(none)"); // nothing there: no blocking read
    EXPECT_EQ(source.reads(), 0);
    source.Add("pi");
    EXPECT_EQ(Waiting(), "(none)"); // half a line is left in the buffer
    EXPECT_EQ(source.reads(), 1);
    source.Add("ng 1\nquit\n");
    EXPECT_EQ(Waiting(), "ping 1\n");
    EXPECT_EQ(Waiting(), "quit\n");
    EXPECT_EQ(Waiting(), "(none)");
    EXPECT_FALSE(InputEnded());
    // At the end a last line without a newline is waiting too.
    source.Add("go");
    source.End();
    EXPECT_EQ(Waiting(), "go");
    EXPECT_EQ(Waiting(), "(none)");
    EXPECT_TRUE(InputEnded());
    EXPECT_TRUE(AllLines().empty());
}

TEST_F(Input, KeptLinesComeFirstInOrder) {
    source.Add("usermove\n?\nping 3\n");
    char line[MaxInputLine + 1];
    ASSERT_TRUE(ReadWaitingLine(line));
    KeepInputLine(line);
    ASSERT_TRUE(ReadWaitingLine(line));
    ASSERT_TRUE(ReadWaitingLine(line));
    KeepInputLine(line);
    source.Add("quit\n");
    source.End();
    EXPECT_EQ(AllLines(), (std::vector<std::string>{"usermove\n", "ping 3\n", "quit\n"}));
}

TEST_F(Input, TenMegabyteLineInFewReads) {
    source.Add(std::string(10 * 1000 * 1000, 'x') + "\nping 1\n");
    source.End();
    EXPECT_EQ(AllLines(), (std::vector<std::string>{std::string(255, 'x'), "ping 1\n"}));
    EXPECT_LT(source.reads(), 200); // 64 KB a read, not a byte
}

TEST_F(Input, ReplacingTheSourceEmptiesBufferAndKeptLines) {
    source.Add("a\nb\n");
    char line[MaxInputLine + 1];
    ASSERT_TRUE(ReadWaitingLine(line));
    KeepInputLine(line);
    MemoryInput other;
    other.Add("c\n");
    other.End();
    SetInputSource(&other);
    EXPECT_EQ(AllLines(), (std::vector<std::string>{"c\n"}));
}

// The long reads of the UCI front end: a position line of a whole game arrives whole, a longer
// one is cut like a short line, and both kinds of read share the buffer and the kept lines.
std::vector<std::string> AllLongLines() {
    std::vector<std::string> lines;
    std::string line;
    while (ReadLongInputLine(&line)) lines.push_back(line);
    return lines;
}

TEST_F(Input, LongLinesArriveWhole) {
    std::string game = "position startpos moves";
    for (int ply = 0; ply < 600; ++ply) game += ply % 2 ? " g8f6" : " g1f3";
    game += "\n";
    const std::string tooLong(MaxLongInputLine + 100, 'm');
    source.Add(game.substr(0, 1000));
    source.Add(game.substr(1000) + "go\n" + tooLong + "\nisready\n");
    source.End();
    EXPECT_EQ(AllLongLines(),
              (std::vector<std::string>{game, "go\n", tooLong.substr(0, MaxLongInputLine), "isready\n"}));
}

TEST_F(Input, LongAndShortReadsShareBufferAndKeptLines) {
    const std::string position = "position startpos moves" + std::string(400, ' ') + "e2e4\n";
    source.Add("uci\n" + position + "stop\n");
    char line[MaxInputLine + 1];
    ASSERT_TRUE(ReadInputLine(line));
    EXPECT_STREQ(line, "uci\n");
    std::string text;
    ASSERT_TRUE(ReadLongWaitingLine(&text));
    EXPECT_EQ(text, position);
    KeepLongInputLine(text);
    ASSERT_TRUE(ReadLongWaitingLine(&text));
    EXPECT_EQ(text, "stop\n");
    EXPECT_FALSE(ReadLongWaitingLine(&text));
    source.End();
    EXPECT_EQ(AllLongLines(), (std::vector<std::string>{position}));
}

} // namespace
