// The bench signature: the total node count of zorvani-bench pins the search's behaviour. A change
// that is meant to alter the search updates the numbers here (and says so); any other change
// must leave them alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

#ifdef ZORVANI_BENCH_PATH

// Default depth of the bench and its signature; a shallower one for the slow sanitizer build.
constexpr int BenchDepth = 5;
constexpr unsigned long long BenchSignature = 2007708;
constexpr int ShallowDepth = 3;
constexpr unsigned long long ShallowSignature = 153882;
constexpr int BenchPositions = 16;

std::string RunBench(const std::string& arguments) {
    const std::string command = std::string(ZORVANI_BENCH_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return "";
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Bench, SignatureIsPinned) {
    // A random.tab in the caller's directory must not change the keys the bench uses.
    EnterTempDirectory();
    FILE* stray = fopen("random.tab", "wb");
    ASSERT_NE(stray, nullptr);
    for (int i = 0; i < 2000; ++i)
        fputc(i * 37 & 255, stray);
    fclose(stray);

#ifdef ZORVANI_BENCH_SHALLOW
    const int depth = ShallowDepth;
    const unsigned long long signature = ShallowSignature;
    const std::string output = RunBench(std::to_string(depth));
#else
    const int depth = BenchDepth;
    const unsigned long long signature = BenchSignature;
    const std::string output = RunBench("");
#endif
    const std::vector<std::string> lines = LinesOf(output);
    ASSERT_GE(lines.size(), static_cast<size_t>(BenchPositions + 2)) << output;
    const std::regex positionLine(
        "^ ?[0-9]+ [a-z-]+ +depth +" + std::to_string(depth) +
        " +[0-9]+ nodes +[0-9]+\\.[0-9]{3} s  best .{7} score +-?[0-9]+$");
    int positions = 0;
    for (const std::string& line : lines)
        positions += std::regex_match(line, positionLine);
    EXPECT_EQ(positions, BenchPositions) << output;
    EXPECT_EQ(lines[lines.size() - 2], "Nodes searched: " + std::to_string(signature)) << output;
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("^Nodes/second: [0-9]+$"))) << output;
    EXPECT_EQ(remove("random.tab"), 0);
}

TEST(Bench, RefusesABadDepth) {
    FILE* pipe = popen((std::string(ZORVANI_BENCH_PATH) + " 0 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = "";
    ASSERT_NE(fgets(buffer, sizeof buffer, pipe), nullptr);
    EXPECT_NE(pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer), "usage: zorvani-bench [DEPTH 1-30]\n");
}

#endif

} // namespace
